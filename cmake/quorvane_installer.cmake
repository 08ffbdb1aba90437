# Provides quorvane_installer(), which assembles an installer of the sample
# game (samples/installer/ostry.nsi) from a Windows build's programs and the
# native gdfpack, and MAKENSIS, the makensis (Debian nsis) it runs: empty
# (MAKENSIS-NOTFOUND) when makensis is not installed.  Used by
# samples/installer/ and tests/wine/.
find_program(MAKENSIS makensis)

# quorvane_installer(NAME ARCH WINDOWS_BUILD GDF): the custom target NAME
# makes installer/NAME.exe in the top of the build folder, the installer for
# ARCH (x64 or x86) of the programs of WINDOWS_BUILD with GDF packed as the
# game's module; the target's property INSTALLER_FILE holds that file's path.
# The Windows build must have been built first.
function(quorvane_installer name arch windows_build gdf)
  set(installer_source ${PROJECT_SOURCE_DIR}/samples/installer)
  set(out ${PROJECT_BINARY_DIR}/installer/${name})
  add_custom_command(
    OUTPUT ${out}.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND gdfpack ${gdf} -o ${out}/game_gdf.dll --machine ${arch}
    COMMAND ${MAKENSIS} -V2 -NOCD -DARCH=${arch}
            -DQUORVANE_EXE=${windows_build}/quorvane.exe -DGAME_EXE=${windows_build}/ostry.exe
            -DGDF_DLL=${out}/game_gdf.dll -DREADME=${installer_source}/readme.txt
            -DOUTFILE=${out}.exe ${installer_source}/ostry.nsi
    DEPENDS gdfpack ${gdf} ${installer_source}/ostry.nsi ${installer_source}/readme.txt
            ${windows_build}/quorvane.exe ${windows_build}/ostry.exe
    COMMENT "Assembling the installer ${name}.exe"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out}.exe)
  set_property(TARGET ${name} PROPERTY INSTALLER_FILE ${out}.exe)
endfunction()
