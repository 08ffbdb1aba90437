# Stress: many quorvane processes at once on one simulated machine, and runs
# killed part-way.  The tests start the built programs, as the end-to-end
# tests do.
#
# The counts are 50 rounds of eight concurrent installations on xp (a fifth
# of that on vista and win7) and 100 kills on xp (a quarter on vista and
# win7); QUORVANE_STRESS_ROUNDS and QUORVANE_STRESS_KILLS in the environment
# change them.  Every program of a sanitizer build runs several times slower,
# so there CTest passes QUORVANE_SANITIZE_STRESS_ROUNDS (15) and
# QUORVANE_SANITIZE_STRESS_KILLS (30) instead, to keep the suite within
# about three minutes; other builds run the full counts.
add_executable(stress_tests
  tests/stress/concurrent_runs_test.cc
  tests/stress/interrupted_runs_test.cc
  tests/stress/launch.cc
  tests/stress/stress_machine.cc
  tests/testing/task_tree.cc)
target_link_libraries(stress_tests PRIVATE standin GTest::gtest GTest::gtest_main)
quorvane_runs_built_programs(stress_tests)

set(STRESS_ENVIRONMENT "")
if(QUORVANE_SANITIZE)
  set(QUORVANE_SANITIZE_STRESS_ROUNDS 15 CACHE STRING "Rounds of concurrent runs in a sanitizer build")
  set(QUORVANE_SANITIZE_STRESS_KILLS 30 CACHE STRING "Killed runs in a sanitizer build")
  set(STRESS_ENVIRONMENT
    "QUORVANE_STRESS_ROUNDS=${QUORVANE_SANITIZE_STRESS_ROUNDS};QUORVANE_STRESS_KILLS=${QUORVANE_SANITIZE_STRESS_KILLS}")
endif()
gtest_discover_tests(stress_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "stress."
  PROPERTIES TIMEOUT 300 ENVIRONMENT "${STRESS_ENVIRONMENT}")
