# libFuzzer targets over the system's own code; included after fuzz.cmake.
quorvane_fuzz_target(guid_text_fuzz
  SOURCES fuzz/guid_text_fuzz.cc identity/guid_text.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/guid_text)

quorvane_fuzz_target(gdf_tasks_fuzz
  SOURCES fuzz/gdf_tasks_fuzz.cc tests/testing/gdf_fixture.cc tests/testing/task_tree.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/gdf_tasks)
target_link_libraries(gdf_tasks_fuzz PRIVATE quorvane_system pe_writer GTest::gtest)
