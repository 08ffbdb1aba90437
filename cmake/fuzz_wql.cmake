# libFuzzer target for the WQL parser of the stand-in's WMI; included after
# fuzz.cmake, whose quorvane_fuzz_target it uses.
quorvane_fuzz_target(wql_fuzz
  SOURCES fuzz/wql_fuzz.cc standin/wql.cc
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/wql)
