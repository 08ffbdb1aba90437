# Benchmarks (Google Benchmark): run by hand, see the README.  Built when
# Google Benchmark is installed, unless QUORVANE_BENCHMARKS says otherwise.
find_package(benchmark QUIET)
option(QUORVANE_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" ${benchmark_FOUND})
if(NOT QUORVANE_BENCHMARKS)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(quorvane_benchmarks
  benchmarks/lookup_benchmark.cc
  benchmarks/run_benchmark.cc
  benchmarks/process_benchmark.cc
  benchmarks/bench_game.cc)
target_link_libraries(quorvane_benchmarks PRIVATE quorvane_system pe_writer benchmark::benchmark)
target_compile_definitions(quorvane_benchmarks PRIVATE
  QUORVANE_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  QUORVANE_BINARY="$<TARGET_FILE:quorvane>")
# The process benchmarks spawn the tool.
add_dependencies(quorvane_benchmarks quorvane)

# Times whole runs of a command, spawned directly (benchmarks/native_vs_wine.sh).
add_executable(quorvane_spawn_timer benchmarks/spawn_timer.cc)
