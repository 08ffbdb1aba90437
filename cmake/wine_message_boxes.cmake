# quorvane.exe's message boxes under Wine, shown on an Xvfb display of the
# test's own, closed with xdotool and read back from Wine's msgbox channel.
# Screenshots of the boxes (XWD, and PNG where ImageMagick is installed) are
# kept in artefacts/ of the build folder.
add_test(NAME wine.message_boxes
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/message_boxes_test.sh ${WINE_PREFIX}
          ${QUORVANE_WINDOWS_BUILD}/quorvane.exe $<TARGET_FILE:gdfpack>
          ${CMAKE_CURRENT_BINARY_DIR}/artefacts)
set_tests_properties(wine.message_boxes PROPERTIES
  FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK wine_prefix TIMEOUT 600)
