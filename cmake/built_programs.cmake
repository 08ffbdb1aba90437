# Provides quorvane_runs_built_programs(TARGET), for test programs that start
# the built quorvane, quorvane-user, quorvane-machine, gdfpack and
# hold_machine_lock: the program gets their paths (QUORVANE_BINARY,
# QUORVANE_USER_BINARY, QUORVANE_MACHINE_TOOL, GDFPACK, HOLD_MACHINE_LOCK, and
# QUORVANE_SOURCE_DIR) and they are built before it.
# Used by tests/e2e/ and tests/stress/.
function(quorvane_runs_built_programs target)
  target_compile_definitions(${target} PRIVATE
    QUORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUORVANE_BINARY="$<TARGET_FILE:quorvane>"
    QUORVANE_USER_BINARY="$<TARGET_FILE:quorvane-user>"
    QUORVANE_MACHINE_TOOL="$<TARGET_FILE:quorvane-machine>"
    GDFPACK="$<TARGET_FILE:gdfpack>"
    HOLD_MACHINE_LOCK="$<TARGET_FILE:hold_machine_lock>")
  add_dependencies(${target} quorvane quorvane-user quorvane-machine gdfpack hold_machine_lock)
endfunction()
