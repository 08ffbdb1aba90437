# End-to-end tests of quorvane.exe under Wine, in the test run's prefix
# (fixture wine_prefix): the Games Explorer routes, the upgrade registry route,
# the command line, and the upgrade route against the native build.  They
# share the prefix's registry and drive C:, hence the lock.
set(WINE_ROUTES_ARGS ${WINE_PREFIX} ${QUORVANE_WINDOWS_BUILD}/quorvane.exe
    $<TARGET_FILE:gdfpack> ${CMAKE_CURRENT_SOURCE_DIR})
foreach(name explorer_routes upgrade_route command_line)
  add_test(NAME wine.${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/${name}_test.sh ${WINE_ROUTES_ARGS})
endforeach()
add_test(NAME wine.differential
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/differential_test.sh ${WINE_ROUTES_ARGS}
          $<TARGET_FILE:quorvane> $<TARGET_FILE:quorvane-machine>)
set_tests_properties(wine.explorer_routes wine.upgrade_route wine.command_line wine.differential
  PROPERTIES FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK wine_prefix TIMEOUT 300)
