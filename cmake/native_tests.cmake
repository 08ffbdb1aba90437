# The native tests (BUILD_TESTING), registered with CTest: the unit tests,
# the built programs end to end, the conformance program natively and under
# Wine, and the test families of the files included below.
find_package(GTest REQUIRED)
include(GoogleTest)
enable_testing()

# A test program that starts the built quorvane, quorvane-machine and
# gdfpack: it gets their paths, and they are built before it.
function(quorvane_runs_built_programs target)
  target_compile_definitions(${target} PRIVATE
    QUORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUORVANE_BINARY="$<TARGET_FILE:quorvane>"
    QUORVANE_MACHINE_TOOL="$<TARGET_FILE:quorvane-machine>"
    GDFPACK="$<TARGET_FILE:gdfpack>"
    HOLD_MACHINE_LOCK="$<TARGET_FILE:hold_machine_lock>")
  add_dependencies(${target} quorvane quorvane-machine gdfpack hold_machine_lock)
endfunction()

# Holds a lock on a machine's database as another program would.
add_executable(hold_machine_lock tests/testing/hold_machine_lock.cc)
target_link_libraries(hold_machine_lock PRIVATE platform_libraries)

include(${CMAKE_CURRENT_LIST_DIR}/unit_tests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/e2e_tests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/conformance.cmake)

# Data of the conformance program: the GDFs of tests/conformance/data, each
# also packed into a module by gdfpack.
set(CONFORMANCE_DATA ${CMAKE_CURRENT_BINARY_DIR}/conformance-data)
add_test(NAME conformance.data
  COMMAND ${CMAKE_COMMAND} -DGDFPACK=$<TARGET_FILE:gdfpack>
          -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/tests/conformance/data
          -DSAMPLES=${CMAKE_CURRENT_SOURCE_DIR}/samples
          -DOUT=${CONFORMANCE_DATA}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/pack_conformance_data.cmake)
set_tests_properties(conformance.data PROPERTIES FIXTURES_SETUP conformance_data)

# The stand-in sees the host's root as drive Z:.
string(REPLACE "/" "\\" CONFORMANCE_DATA_WINDOWS "Z:${CONFORMANCE_DATA}")
add_test(NAME conformance.native COMMAND conformance ${CONFORMANCE_DATA_WINDOWS})
set_tests_properties(conformance.native PROPERTIES
  FIXTURES_REQUIRED conformance_data
  ENVIRONMENT "QUORVANE_MACHINE=${CMAKE_CURRENT_BINARY_DIR}/conformance-machine")

if(QUORVANE_WINDOWS_BUILD)
  # One Wine prefix per test run, made once.
  set(WINE_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/wineprefix)
  add_test(NAME wine.prefix
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/make_prefix.sh ${WINE_PREFIX})
  set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

  add_test(NAME conformance.wine
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/run.sh ${WINE_PREFIX}
            ${QUORVANE_WINDOWS_BUILD}/conformance.exe ${CONFORMANCE_DATA_WINDOWS})
  set_tests_properties(conformance.wine PROPERTIES
    FIXTURES_REQUIRED "wine_prefix;conformance_data" RESOURCE_LOCK wine_prefix TIMEOUT 300)

  add_test(NAME wine.quorvane
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/quorvane_test.sh ${WINE_PREFIX}
            ${QUORVANE_WINDOWS_BUILD}/quorvane.exe $<TARGET_FILE:gdfpack>
            ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(wine.quorvane PROPERTIES
    FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK wine_prefix TIMEOUT 300)

  include(${CMAKE_CURRENT_LIST_DIR}/resources_tests.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/imports_tests.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/wine_routes.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/wine_message_boxes.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/installer_tests.cmake)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/fault_sweep.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/stress_tests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/hostile_tests.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/gdfpack_tests.cmake)
if(QUORVANE_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/fuzz.cmake)
endif()

# No unit of the stand-in includes another that includes it back, directly or
# through others.
add_test(NAME includes.standin
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_include_cycles.sh
          ${CMAKE_CURRENT_SOURCE_DIR} standin)
# Every header compiles on its own (the Windows target's with MinGW-w64 too).
add_test(NAME includes.headers
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_headers.sh ${CMAKE_CURRENT_SOURCE_DIR} 2)
