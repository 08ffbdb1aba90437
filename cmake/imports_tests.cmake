# The shipped Windows programs read back for what XP's loader asks of them:
# every import known to tests/imports/windows_imports.txt and old enough,
# and the subsystem version (imports.*).  quorvane.exe and the sample game's
# program (shipped by the sample installer) of the x64 build, and of the x86
# build when it is configured.
add_executable(imports_test tests/imports/imports_test.cc tests/imports/pe_imports.cc)
target_link_libraries(imports_test PRIVATE standin GTest::gtest GTest::gtest_main)
target_compile_definitions(imports_test PRIVATE
  QUORVANE_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  QUORVANE_EXE_X64="${QUORVANE_WINDOWS_BUILD}/quorvane.exe"
  QUORVANE_GAME_X64="${QUORVANE_WINDOWS_BUILD}/ostry.exe")
if(QUORVANE_WINDOWS_X86_BUILD)
  target_compile_definitions(imports_test PRIVATE
    QUORVANE_EXE_X86="${QUORVANE_WINDOWS_X86_BUILD}/quorvane.exe"
    QUORVANE_GAME_X86="${QUORVANE_WINDOWS_X86_BUILD}/ostry.exe")
endif()
gtest_discover_tests(imports_test DISCOVERY_TIMEOUT 60 TEST_PREFIX "imports.")
