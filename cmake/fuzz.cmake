# libFuzzer targets (QUORVANE_FUZZ=ON, clang).  Each is built from the
# sources it exercises, with the fuzzer's coverage instrumentation and the
# sanitizers, and runs as a CTest test for a bounded time over a copy of its
# seed corpus; any crash, leak or sanitizer report fails the test.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QUORVANE_FUZZ needs clang (libFuzzer)")
endif()

set(QUORVANE_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz test runs")

# quorvane_fuzz_target(NAME SOURCES source... [CORPUS folder])
function(quorvane_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "CORPUS" "SOURCES" ${ARGN})
  add_executable(${name} ${FUZZ_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(flags -fsanitize=fuzzer)
  if(NOT QUORVANE_SANITIZE)  # the build's own sanitizers are there already
    list(APPEND flags -fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE ${flags})

  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name})
  set(seeds "")
  if(FUZZ_CORPUS)
    set(seeds "cp -R '${FUZZ_CORPUS}'/. '${scratch}/corpus'/ && ")
  endif()
  add_test(NAME fuzz.${name}
    COMMAND sh -c "rm -rf '${scratch}' && mkdir -p '${scratch}/corpus' && ${seeds}exec \"$0\" -max_total_time=${QUORVANE_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix='${scratch}/' '${scratch}/corpus'"
            $<TARGET_FILE:${name}>)
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()

# The stand-in: PE reading, the WQL parser of its WMI, and its command line
# (GetCommandLineW built from an argv, CommandLineToArgvW splitting it back).
quorvane_fuzz_target(pe_image_fuzz
  SOURCES fuzz/pe_image_fuzz.cc standin/loader/pe_image.cc standin/base/unicode.cc tools/gdfpack/pe_writer.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/pe_image)

quorvane_fuzz_target(wql_fuzz
  SOURCES fuzz/wql_fuzz.cc standin/wmi/wql.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/wql)

quorvane_fuzz_target(command_line_fuzz
  SOURCES fuzz/command_line_fuzz.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/command_line)
target_link_libraries(command_line_fuzz PRIVATE standin)

# The system's own code: GUID text, and GDF loading with the task walk.
quorvane_fuzz_target(guid_text_fuzz
  SOURCES fuzz/guid_text_fuzz.cc identity/guid_text.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/guid_text)

quorvane_fuzz_target(gdf_tasks_fuzz
  SOURCES fuzz/gdf_tasks_fuzz.cc tests/testing/gdf_fixture.cc tests/testing/task_tree.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/gdf_tasks)
target_link_libraries(gdf_tasks_fuzz PRIVATE quorvane_system pe_writer GTest::gtest)
