# The sample game's installer under Wine (tests/wine/installer_test.sh), one
# prefix per test, each copied from one fresh prefix made once per run; the
# installer for a GDF without a primary play task is built for them alone.
if(NOT MAKENSIS)
  return()
endif()

quorvane_installer(ostry-setup-x64-no-primary x64 ${QUORVANE_WINDOWS_BUILD}
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/data/no_primary_game.xml)

set(INSTALLER_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/installer-prefixes)
add_test(NAME installer.prefix
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/make_prefix.sh ${INSTALLER_PREFIX}/fresh)
set_tests_properties(installer.prefix PROPERTIES FIXTURES_SETUP installer_prefix TIMEOUT 300)

foreach(case explorer upgrade named incomplete)
  if(case STREQUAL "incomplete")
    set(setup ${CMAKE_CURRENT_BINARY_DIR}/installer/ostry-setup-x64-no-primary.exe)
  else()
    set(setup ${CMAKE_CURRENT_BINARY_DIR}/installer/ostry-setup-x64.exe)
  endif()
  add_test(NAME installer.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/installer_test.sh
            ${INSTALLER_PREFIX}/fresh ${INSTALLER_PREFIX}/${case} ${setup} ${case})
  set_tests_properties(installer.${case} PROPERTIES
    FIXTURES_REQUIRED installer_prefix TIMEOUT 300)
endforeach()
