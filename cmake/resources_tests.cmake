# The resources linked into quorvane.exe by the Windows build, read back out
# of the built file: its manifest (administrator rights, no UI access,
# Windows Vista and 7 supported), its icon and its version information.
# conformance.exe, built without resources, is the check's negative case.
# The x64 build's as resources.*, the x86 build's (when configured) as
# resources.x86.*.
function(quorvane_exe_resources_test target build is64 prefix)
  add_executable(${target} tests/resources/exe_resources_test.cc)
  target_link_libraries(${target} PRIVATE standin GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    QUORVANE_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QUORVANE_EXE="${build}/quorvane.exe"
    QUORVANE_EXE_IS64=${is64}
    CONFORMANCE_EXE="${build}/conformance.exe")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}")
endfunction()
quorvane_exe_resources_test(exe_resources_test "${QUORVANE_WINDOWS_BUILD}" 1 "resources.")
if(QUORVANE_WINDOWS_X86_BUILD)
  quorvane_exe_resources_test(exe_resources_x86_test "${QUORVANE_WINDOWS_X86_BUILD}" 0
    "resources.x86.")
endif()
