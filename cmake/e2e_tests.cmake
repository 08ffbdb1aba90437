# End to end: the built programs on fresh machines.
add_executable(e2e_tests tests/e2e/quorvane_e2e_test.cc tests/e2e/routes_e2e_test.cc
  tests/e2e/inherited_state_e2e_test.cc tests/e2e/older_windows_e2e_test.cc
  tests/e2e/machine_e2e_test.cc tests/e2e/special_files_e2e_test.cc
  tests/testing/run_program.cc tests/testing/machine_dump.cc tests/testing/machine_lock_holder.cc
  tests/testing/task_tree.cc)
target_link_libraries(e2e_tests PRIVATE standin GTest::gtest GTest::gtest_main)
quorvane_runs_built_programs(e2e_tests)
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "e2e.")
