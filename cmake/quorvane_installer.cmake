# Provides quorvane_installer(), which assembles an installer of the sample
# game (samples/installer/ostry.nsi, or ostry-user.nsi for the current user
# alone) from a Windows build's programs and the native gdfpack, and MAKENSIS, the makensis (Debian nsis) it runs: empty
# (MAKENSIS-NOTFOUND) when makensis is not installed; below, the same for the
# sample's MSI package (quorvane_msi, WIXL) and the files its Inno Setup script
# takes (quorvane_package_files).  Used by samples/installer/ and tests/wine/.
find_program(MAKENSIS makensis)

# QUORVANE_SAMPLE_GDF: gdfpack's arguments for the sample game's whole GDF
# binary, as a GDF argument of the functions below: its GDF in US English
# and in German, each with its box art, no neutral GDF (docs/gdf.md says
# why), and its icon.
set(samples ${PROJECT_SOURCE_DIR}/samples)
set(QUORVANE_SAMPLE_GDF
  en-US=${samples}/demo_game.xml de-DE=${samples}/demo_game_de.xml
  --thumbnail en-US=${samples}/box_art.png --thumbnail de-DE=${samples}/box_art_de.png
  --icon ${samples}/ostry.ico)

# quorvane_pack_inputs(VAR GDF): the files gdfpack's arguments GDF name
# (a file, LANG=FILE, an option's FILE), for a command's DEPENDS.
function(quorvane_pack_inputs var)
  set(files)
  foreach(argument IN LISTS ARGN)
    if(argument MATCHES "^-")
      continue()
    endif()
    string(REGEX REPLACE "^[^=/]+=" "" file "${argument}")
    list(APPEND files ${file})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# quorvane_sample_scope(SCRIPT PROGRAM [USER]): the sample script's stem
# (ostry, or ostry-user given USER) and the tool it ships (quorvane.exe, or
# quorvane-user.exe, which registers the game for the current user).
function(quorvane_sample_scope script_var program_var)
  if("USER" IN_LIST ARGN)
    set(${script_var} ostry-user PARENT_SCOPE)
    set(${program_var} quorvane-user.exe PARENT_SCOPE)
  else()
    set(${script_var} ostry PARENT_SCOPE)
    set(${program_var} quorvane.exe PARENT_SCOPE)
  endif()
endfunction()

# quorvane_installer(NAME ARCH WINDOWS_BUILD GDF [USER]): the custom target NAME
# makes installer/NAME.exe in the top of the build folder, the installer for
# ARCH (x64 or x86) of the programs of WINDOWS_BUILD with GDF (a GDF file, or
# gdfpack's arguments as a list, such as QUORVANE_SAMPLE_GDF) packed as the
# game's module; the target's property INSTALLER_FILE holds that file's path.
# USER: the per-user installer (ostry-user.nsi with quorvane-user.exe).
# The Windows build must have been built first.
function(quorvane_installer name arch windows_build gdf)
  set(installer_source ${PROJECT_SOURCE_DIR}/samples/installer)
  set(out ${PROJECT_BINARY_DIR}/installer/${name})
  quorvane_sample_scope(script program ${ARGN})
  quorvane_pack_inputs(gdf_files ${gdf})
  add_custom_command(
    OUTPUT ${out}.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND gdfpack ${gdf} -o ${out}/game_gdf.dll --machine ${arch}
    COMMAND ${MAKENSIS} -V2 -NOCD -DARCH=${arch}
            -DQUORVANE_EXE=${windows_build}/${program} -DGAME_EXE=${windows_build}/ostry.exe
            -DGDF_DLL=${out}/game_gdf.dll -DREADME=${installer_source}/readme.txt
            -DOUTFILE=${out}.exe ${installer_source}/${script}.nsi
    DEPENDS gdfpack ${gdf_files} ${installer_source}/${script}.nsi
            ${installer_source}/Quorvane.nsh ${installer_source}/readme.txt
            ${windows_build}/${program} ${windows_build}/ostry.exe
    COMMENT "Assembling the installer ${name}.exe"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out}.exe)
  set_property(TARGET ${name} PROPERTY INSTALLER_FILE ${out}.exe)
endfunction()

# The sample game's Inno Setup scripts and MSI packages (samples/installer/ostry.iss,
# ostry.wxs, and their per-user twins ostry-user.*) take their files from one
# folder: quorvane_package_files(NAME ARCH WINDOWS_BUILD GDF) makes installer/NAME/
# in the top of the build folder, holding quorvane.exe, quorvane-user.exe,
# ostry.exe, readme.txt and GDF packed as game_gdf.dll for ARCH, as
# the custom target NAME-files; the target's property PACKAGE_FILES holds the
# folder.  WIXL is Debian's wixl (msitools), which builds MSI packages from WiX
# source: empty when not installed.
find_program(WIXL wixl)

function(quorvane_package_files name arch windows_build gdf)
  set(out ${PROJECT_BINARY_DIR}/installer/${name})
  set(files ${out}/quorvane.exe ${out}/quorvane-user.exe ${out}/ostry.exe ${out}/readme.txt
      ${out}/game_gdf.dll)
  quorvane_pack_inputs(gdf_files ${gdf})
  add_custom_command(
    OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${windows_build}/quorvane.exe
            ${windows_build}/quorvane-user.exe ${windows_build}/ostry.exe
            ${PROJECT_SOURCE_DIR}/samples/installer/readme.txt ${out}
    COMMAND gdfpack ${gdf} -o ${out}/game_gdf.dll --machine ${arch}
    DEPENDS gdfpack ${gdf_files} ${windows_build}/quorvane.exe
            ${windows_build}/quorvane-user.exe ${windows_build}/ostry.exe
            ${PROJECT_SOURCE_DIR}/samples/installer/readme.txt
    COMMENT "Gathering the sample game's files for ${name}"
    VERBATIM)
  add_custom_target(${name}-files ALL DEPENDS ${files})
  set_property(TARGET ${name}-files PROPERTY PACKAGE_FILES ${out})
endfunction()

# quorvane_msi(NAME ARCH WINDOWS_BUILD GDF [USER]): the custom target NAME makes
# installer/NAME.msi, the sample game's MSI package for ARCH (x64 or x86), with
# wixl, from the files quorvane_package_files gathers (wixl takes a File's
# Source relative to its current directory); the target's property
# INSTALLER_FILE holds that file's path.  USER: the per-user package
# (ostry-user.wxs with quorvane-user.exe).
function(quorvane_msi name arch windows_build gdf)
  set(installer_source ${PROJECT_SOURCE_DIR}/samples/installer)
  set(out ${PROJECT_BINARY_DIR}/installer/${name})
  quorvane_sample_scope(script program ${ARGN})
  quorvane_package_files(${name} ${arch} ${windows_build} "${gdf}")
  add_custom_command(
    OUTPUT ${out}.msi
    COMMAND ${WIXL} -a ${arch} -D Arch=${arch} -D QuorvaneExe=${program} -D GameExe=ostry.exe
            -D GdfDll=game_gdf.dll -D Readme=readme.txt -o ${out}.msi
            ${installer_source}/${script}.wxs
    WORKING_DIRECTORY ${out}
    DEPENDS ${name}-files ${out}/${program} ${out}/ostry.exe ${out}/readme.txt
            ${out}/game_gdf.dll ${installer_source}/${script}.wxs ${installer_source}/Quorvane.wxi
    COMMENT "Building the MSI package ${name}.msi"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out}.msi)
  set_property(TARGET ${name} PROPERTY INSTALLER_FILE ${out}.msi)
endfunction()
