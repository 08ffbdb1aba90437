# libFuzzer target for the stand-in's command line: GetCommandLineW built
# from an argv, and CommandLineToArgvW splitting it back; included after
# fuzz.cmake, whose quorvane_fuzz_target it uses.
quorvane_fuzz_target(command_line_fuzz
  SOURCES fuzz/command_line_fuzz.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/command_line)
target_link_libraries(command_line_fuzz PRIVATE standin)
