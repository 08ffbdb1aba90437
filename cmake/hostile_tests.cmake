# Hostile GDFs and modules: each runs through the real install path in a
# child process of its own, whose memory growth and leak counters are
# checked; a hang is caught by the test's timeout.
add_executable(hostile_tests tests/hostile/hostile_gdf_test.cc
  tests/testing/gdf_fixture.cc tests/testing/trace_log.cc tests/testing/platform_balance.cc)
target_link_libraries(hostile_tests PRIVATE quorvane_system pe_writer GTest::gtest GTest::gtest_main)
gtest_discover_tests(hostile_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "hostile."
  PROPERTIES ENVIRONMENT "QUORVANE_MACHINE=${CMAKE_CURRENT_BINARY_DIR}/hostile-machine"
             TIMEOUT 300)
