# The resources linked into quorvane.exe by the Windows build, read back out
# of the built file: its manifest (administrator rights, no UI access,
# Windows Vista and 7 supported), its icon and its version information.
# conformance.exe, built without resources, is the check's negative case.
add_executable(exe_resources_test tests/resources/exe_resources_test.cc)
target_link_libraries(exe_resources_test PRIVATE standin GTest::gtest GTest::gtest_main)
target_compile_definitions(exe_resources_test PRIVATE
  QUORVANE_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  QUORVANE_EXE="${QUORVANE_WINDOWS_BUILD}/quorvane.exe"
  CONFORMANCE_EXE="${QUORVANE_WINDOWS_BUILD}/conformance.exe")
gtest_discover_tests(exe_resources_test DISCOVERY_TIMEOUT 60 TEST_PREFIX "resources.")
