# Packs every GDF of SOURCE (and the samples) into OUT: NAME.xml beside NAME.dll.
# Some of them are broken on purpose (not well formed, another root element),
# to pin what the platform makes of such a GDF: --force packs them as they are.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(GLOB gdfs ${SOURCE}/*.xml ${SAMPLES}/*.xml)
foreach(gdf IN LISTS gdfs)
  get_filename_component(name ${gdf} NAME_WE)
  configure_file(${gdf} ${OUT}/${name}.xml COPYONLY)
  execute_process(COMMAND ${GDFPACK} ${gdf} -o ${OUT}/${name}.dll --force
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gdfpack failed for ${gdf}")
  endif()
endforeach()
# The same GDF in a 32-bit module.
execute_process(COMMAND ${GDFPACK} ${SAMPLES}/demo_game.xml -o ${OUT}/demo_game_x86.dll
                        --machine x86 RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gdfpack --machine x86 failed")
endif()

# The GDF in several languages (languages/, each naming its language), and
# modules holding chosen sets of them (resource_language_cases.h):
# languages-A-B.dll holds languages A and B, "neutral" being the plain GDF.
file(COPY ${SOURCE}/languages DESTINATION ${OUT})
foreach(module
    neutral neutral.en-US de-DE en-US.de-DE de-DE.de-AT de.en-US.fr-FR en-GB.de-DE de-CH.fr-FR)
  string(REPLACE "." ";" languages ${module})
  set(arguments)
  foreach(language IN LISTS languages)
    if(language STREQUAL "neutral")
      list(APPEND arguments ${SOURCE}/languages/neutral.xml)
    else()
      list(APPEND arguments ${language}=${SOURCE}/languages/${language}.xml)
    endif()
  endforeach()
  string(REPLACE "." "-" name ${module})
  execute_process(COMMAND ${GDFPACK} ${arguments} -o ${OUT}/languages-${name}.dll
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gdfpack failed for languages-${name}.dll")
  endif()
endforeach()
