# The sample game's installer (samples/installer/ostry.nsi), assembled here
# because it needs both targets: the Windows build's quorvane.exe and the
# sample game's program, and the native gdfpack, which packs
# samples/demo_game.xml into game_gdf.dll.  Built with the rest whenever the
# Windows build is given and makensis (Debian nsis) is there; the Windows
# build must have been built first.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found: the sample game's installer and its tests are left out "
                 "(scripts/setup.sh installs nsis)")
  return()
endif()

set(INSTALLER_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/samples/installer)

# quorvane_installer(NAME ARCH WINDOWS_BUILD GDF): ${NAME}.exe in the build
# folder, the installer for ARCH (x64 or x86) of the programs of WINDOWS_BUILD
# with GDF packed as the game's module.
function(quorvane_installer name arch windows_build gdf)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/installer/${name})
  add_custom_command(
    OUTPUT ${out}.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND gdfpack ${gdf} -o ${out}/game_gdf.dll --machine ${arch}
    COMMAND ${MAKENSIS} -V2 -NOCD -DARCH=${arch}
            -DQUORVANE_EXE=${windows_build}/quorvane.exe -DGAME_EXE=${windows_build}/ostry.exe
            -DGDF_DLL=${out}/game_gdf.dll -DREADME=${INSTALLER_SOURCE}/readme.txt
            -DOUTFILE=${out}.exe ${INSTALLER_SOURCE}/ostry.nsi
    DEPENDS gdfpack ${gdf} ${INSTALLER_SOURCE}/ostry.nsi ${INSTALLER_SOURCE}/readme.txt
            ${windows_build}/quorvane.exe ${windows_build}/ostry.exe
    COMMENT "Assembling the installer ${name}.exe"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out}.exe)
endfunction()

quorvane_installer(ostry-setup-x64 x64 ${QUORVANE_WINDOWS_BUILD} ${CMAKE_CURRENT_SOURCE_DIR}/samples/demo_game.xml)
if(QUORVANE_WINDOWS_X86_BUILD)
  # Not run here (no 32-bit execution on these machines), but built the same way.
  quorvane_installer(ostry-setup-x86 x86 ${QUORVANE_WINDOWS_X86_BUILD} ${CMAKE_CURRENT_SOURCE_DIR}/samples/demo_game.xml)
endif()
