# Included by tests/wine/CMakeLists.txt given QUORVANE_WINE10_ROOT and the x86 build: the
# Windows programs under the Wine 10 of that root (scripts/wine10_root.sh), which runs the
# 32-bit ones too (tests/wine/wine.sh says how).
#   conformance.wine10.x64, .x86   both conformance programs: the shared tables of platform
#                                  cases on a second Wine version, and in a 32-bit process
#   conformance.wine10.*.language.*  their resource_languages once per language of its rows,
#                                  with LANG and LC_ALL set (as conformance.wine.language.*)
#   wine10.x86.*                   the x86 quorvane.exe on every route, and its -log, and in
#                                  the user's language (language_test.sh), as wine.* runs the x64
#   wine10.x86.gdfpack_exe         the x86 gdfpack.exe against the native gdfpack, as
#                                  wine.gdfpack_exe runs the x64
#   wine10.x86.xp                  the upgrade route with Windows XP as the version Wine reports
#   wine10.wine_sh_mounts          tests/wine/wine.sh with a tmpfs mounted below /tmp
#   signing.wine10.x86             the signed x86 quorvane.exe registering a signed module
#                                  (tests/signing/wine_test.sh)
#   installer.x86.*                the 32-bit sample installer, silently, on both routes
#   msi.x86                        the sample's 32-bit MSI package, with msiexec, on both routes
#   inno.x86, inno-user.x86        the sample's Inno Setup installers (for all users, and per
#                                  user with quorvane-user.exe), compiled by ISCC.exe and run
#                                  on an Xvfb display, on both routes
# (package_test.sh says what msi.* and inno.* check.)
set(wine10_share ${PROJECT_SOURCE_DIR}:${PROJECT_BINARY_DIR}:${QUORVANE_WINDOWS_BUILD}:${QUORVANE_WINDOWS_X86_BUILD})
if(QUORVANE_ISCC)
  get_filename_component(iscc_folder ${QUORVANE_ISCC} DIRECTORY)
  string(APPEND wine10_share :${iscc_folder})
endif()
set(wine10_environment QUORVANE_WINE_ROOT=${QUORVANE_WINE10_ROOT} "QUORVANE_WINE_SHARE=${wine10_share}")
set(exe_x86 ${QUORVANE_WINDOWS_X86_BUILD}/quorvane.exe)

# One fresh prefix made once, and the prefix of the wine10.* tests copied from it; the installer
# tests copy their own.
set(wine10_fresh ${CMAKE_CURRENT_BINARY_DIR}/wine10-prefixes/fresh)
set(wine10_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine10-prefixes/tests)
# tests/release/ copies the fresh prefix too.
set_property(GLOBAL PROPERTY QUORVANE_WINE10_FRESH_PREFIX ${wine10_fresh})
set_property(GLOBAL PROPERTY QUORVANE_WINE10_ENVIRONMENT "${wine10_environment}")
add_test(NAME wine10.prefix
  COMMAND ${BASH} -c "\"$0\" \"$1\" && rm -rf \"$2\" && cp -a \"$1\" \"$2\""
          ${CMAKE_CURRENT_SOURCE_DIR}/make_prefix.sh ${wine10_fresh} ${wine10_prefix})
set_tests_properties(wine10.prefix PROPERTIES
  FIXTURES_SETUP wine10_prefix ENVIRONMENT "${wine10_environment}" TIMEOUT 900)

set(wine10_tests)
set(conformance_tests)  # those of wine10_tests that read the conformance program's data
foreach(arch x64 x86)
  if(arch STREQUAL "x64")
    set(build ${QUORVANE_WINDOWS_BUILD})
  else()
    set(build ${QUORVANE_WINDOWS_X86_BUILD})
  endif()
  add_test(NAME conformance.wine10.${arch}
    COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/run.sh ${wine10_prefix}
            ${build}/conformance.exe ${conformance_data})
  list(APPEND wine10_tests conformance.wine10.${arch})
  list(APPEND conformance_tests conformance.wine10.${arch})
  # The resource loader's choice of language, once per language, with LANG and LC_ALL set
  # (tests/conformance/language_test.sh).
  foreach(language IN LISTS conformance_languages)
    add_test(NAME conformance.wine10.${arch}.language.${language}
      COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/tests/conformance/language_test.sh ${language} wine
              ${CMAKE_CURRENT_SOURCE_DIR}/run.sh ${wine10_prefix} ${build}/conformance.exe
              ${conformance_data})
    list(APPEND wine10_tests conformance.wine10.${arch}.language.${language})
    list(APPEND conformance_tests conformance.wine10.${arch}.language.${language})
  endforeach()
endforeach()

set(routes_args ${wine10_prefix} ${exe_x86} $<TARGET_FILE:gdfpack> ${PROJECT_SOURCE_DIR})
add_test(NAME wine10.x86.quorvane
  COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/quorvane_test.sh ${routes_args})
list(APPEND wine10_tests wine10.x86.quorvane)
foreach(name explorer_routes upgrade_route command_line run_log)
  add_test(NAME wine10.x86.${name}
    COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.sh ${routes_args})
  list(APPEND wine10_tests wine10.x86.${name})
endforeach()
add_test(NAME wine10.x86.per_user
  COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/per_user_test.sh ${wine10_prefix}
          ${QUORVANE_WINDOWS_X86_BUILD}/quorvane-user.exe $<TARGET_FILE:gdfpack>
          ${PROJECT_SOURCE_DIR} ${exe_x86})
list(APPEND wine10_tests wine10.x86.per_user)
add_test(NAME wine10.x86.language
  COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/language_test.sh ${routes_args}
          $<TARGET_FILE:quorvane> $<TARGET_FILE:quorvane-machine>)
list(APPEND wine10_tests wine10.x86.language)
add_test(NAME wine10.x86.gdfpack_exe
  COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/gdfpack_exe_test.sh ${wine10_prefix}
          ${QUORVANE_WINDOWS_X86_BUILD}/gdfpack.exe $<TARGET_FILE:gdfpack> ${PROJECT_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/gdfpack-exe-x86)
list(APPEND wine10_tests wine10.x86.gdfpack_exe)
add_test(NAME wine10.x86.xp
  COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/upgrade_route_test.sh ${routes_args} winxp)
list(APPEND wine10_tests wine10.x86.xp)
if(QUORVANE_SIGNING_TESTS)
  add_test(NAME signing.wine10.x86
    COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/tests/signing/wine_test.sh ${wine10_prefix} ${exe_x86}
            $<TARGET_FILE:gdfpack> ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/signing-x86)
  list(APPEND wine10_tests signing.wine10.x86)
endif()
# wine.sh itself, with a tmpfs mounted below /tmp (skipped without user namespaces).
add_test(NAME wine10.wine_sh_mounts
  COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/wine_sh_mounts_test.sh ${wine10_fresh}
          ${CMAKE_CURRENT_BINARY_DIR}/wine10-prefixes/mounts)
set_tests_properties(wine10.wine_sh_mounts PROPERTIES SKIP_RETURN_CODE 77)
list(APPEND wine10_tests wine10.wine_sh_mounts)
set_tests_properties(${wine10_tests} PROPERTIES
  FIXTURES_REQUIRED wine10_prefix RESOURCE_LOCK wine10_prefix
  ENVIRONMENT "${wine10_environment}" TIMEOUT 600)
# What some of them need besides, appended: a property set again replaces what it held, and a
# test that lost its fixture conformance_data would run, alone, without its data.
set_property(TEST ${conformance_tests} APPEND PROPERTY FIXTURES_REQUIRED conformance_data)
# Wine starts its menu builder for every shell link saved, and under Wine 10 it can still hold
# the conformance program's link open when the program deletes its folder
# (ERROR_SHARING_VIOLATION): the conformance runs go without it.
set_property(TEST conformance.wine10.x64 conformance.wine10.x86 APPEND PROPERTY
  ENVIRONMENT "WINEDLLOVERRIDES=mscoree,winemenubuilder.exe=d")

# The sample's MSI package and Inno Setup installer, each in one prefix of its own, copied from
# the fresh one, through both routes in turn.
set(package_tests)
if(TARGET ostry-x86-msi)
  add_test(NAME msi.x86
    COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh
            ${wine10_fresh} ${CMAKE_CURRENT_BINARY_DIR}/wine10-prefixes/msi-x86 msi x86
            $<TARGET_PROPERTY:ostry-x86-msi,INSTALLER_FILE>)
  list(APPEND package_tests msi.x86)
endif()
find_program(XVFB Xvfb)
if(TARGET ostry-inno-x86-files AND XVFB)
  set(files $<TARGET_PROPERTY:ostry-inno-x86-files,PACKAGE_FILES>)
  # inno-user.x86: the per-user script, ostry-user.iss, with quorvane-user.exe.
  foreach(family inno inno-user)
    string(REPLACE "inno" "ostry" stem ${family})
    string(REPLACE "inno" "quorvane" tool ${family})
    add_test(NAME ${family}.x86
      COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh
              ${wine10_fresh} ${CMAKE_CURRENT_BINARY_DIR}/wine10-prefixes/${family}-x86 ${family} x86
              ${QUORVANE_ISCC} ${PROJECT_SOURCE_DIR}/samples/installer/${stem}.iss
              ${files}/${tool}.exe ${files}/ostry.exe ${files}/game_gdf.dll ${files}/readme.txt)
    list(APPEND package_tests ${family}.x86)
  endforeach()
elseif(QUORVANE_ISCC)
  message(STATUS "Xvfb not found: the Inno Setup installer's test is left out "
                 "(scripts/setup.sh installs xvfb)")
endif()
if(package_tests)
  set_tests_properties(${package_tests} PROPERTIES
    FIXTURES_REQUIRED wine10_prefix ENVIRONMENT "${wine10_environment}" TIMEOUT 600)
endif()

if(NOT MAKENSIS)
  return()
endif()
foreach(case explorer upgrade)
  add_test(NAME installer.x86.${case}
    COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/installer_test.sh
            ${wine10_fresh} ${CMAKE_CURRENT_BINARY_DIR}/wine10-prefixes/installer-${case}
            $<TARGET_PROPERTY:ostry-setup-x86,INSTALLER_FILE> ${case})
  set_tests_properties(installer.x86.${case} PROPERTIES
    FIXTURES_REQUIRED wine10_prefix ENVIRONMENT "${wine10_environment}" TIMEOUT 600)
endforeach()
