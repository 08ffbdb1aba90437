# Tests of gdfpack's command line: usage, refusals, and modules that read
# back byte for byte through the stand-in's module API.
add_executable(gdfpack_read_back tests/gdfpack/read_back.cc)
target_link_libraries(gdfpack_read_back PRIVATE standin)

foreach(case help bad_arguments missing_input empty_input unreadable_input unwritable_output
        output_is_input special_output special_input round_trip)
  add_test(NAME gdfpack.${case}
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/gdfpack/cli_test.sh
            $<TARGET_FILE:gdfpack> $<TARGET_FILE:gdfpack_read_back>
            ${CMAKE_CURRENT_BINARY_DIR}/gdfpack-tests/${case} ${case})
  set_tests_properties(gdfpack.${case} PROPERTIES
    ENVIRONMENT "QUORVANE_MACHINE=${CMAKE_CURRENT_BINARY_DIR}/gdfpack-tests/machine"
    TIMEOUT 60)
endforeach()

# `gdfpack check`: a GDF per problem, a clean one, unusable input, and the
# sample game's preview against what the demo's steps leave on each edition.
find_program(BASH_FOR_TESTS bash REQUIRED)
foreach(case problems clean unusable sample)
  add_test(NAME gdfpack.check_${case}
    COMMAND ${BASH_FOR_TESTS} ${CMAKE_CURRENT_SOURCE_DIR}/tests/gdfpack/check_test.sh
            $<TARGET_FILE:gdfpack> $<TARGET_FILE:quorvane> $<TARGET_FILE:quorvane-machine>
            ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/gdfpack-tests/check_${case}
            ${case})
  set_tests_properties(gdfpack.check_${case} PROPERTIES
    ENVIRONMENT "QUORVANE_MACHINE=${CMAKE_CURRENT_BINARY_DIR}/gdfpack-tests/machine"
    TIMEOUT 120)
endforeach()
