# The fault sweep: a whole installation and removal in-process on every
# edition, once with a failure injected at each platform call the system
# makes, checking that everything obtained is given back and that the exit
# status follows the final result.
add_executable(fault_sweep_tests tests/hardening/fault_sweep_test.cc
  tests/testing/gdf_fixture.cc tests/testing/trace_log.cc tests/testing/platform_balance.cc)
target_link_libraries(fault_sweep_tests PRIVATE quorvane_system pe_writer
  GTest::gtest GTest::gtest_main)
target_compile_definitions(fault_sweep_tests PRIVATE
  QUORVANE_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
gtest_discover_tests(fault_sweep_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "sweep."
  PROPERTIES ENVIRONMENT "QUORVANE_MACHINE=${CMAKE_CURRENT_BINARY_DIR}/sweep-machine")
