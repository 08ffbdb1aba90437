# The Windows target: the system against the real platform, statically linked.
set(WINDOWS_LIBRARIES ole32 oleaut32 uuid wbemuuid shlwapi shell32 user32)
add_link_options(-static -static-libgcc -static-libstdc++)

# Windows XP's loader refuses a program whose subsystem version is newer
# than the system: 5.01 is XP (x86), 5.02 Server 2003 and XP x64.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUORVANE_SUBSYSTEM_MINOR 2)
else()
  set(QUORVANE_SUBSYSTEM_MINOR 1)
endif()
add_link_options(
  -Wl,--major-subsystem-version,5,--minor-subsystem-version,${QUORVANE_SUBSYSTEM_MINOR}
  -Wl,--major-os-version,5,--minor-os-version,${QUORVANE_SUBSYSTEM_MINOR})

add_library(quorvane_system STATIC ${SYSTEM_SOURCES})
target_include_directories(quorvane_system PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quorvane_system PUBLIC ${WINDOWS_LIBRARIES})

# The conformance program, run under Wine by the native build's tests.
if(BUILD_TESTING)
  include(${CMAKE_CURRENT_LIST_DIR}/conformance.cmake)
endif()

# The tool itself: a console program with a wide-character entry, carrying
# its icon, version and manifest (administrator rights; Vista and 7) from
# resources/quorvane.rc.  The toolchain links no manifest of its own, so the
# program holds exactly one RT_MANIFEST, ours.
enable_language(RC)
add_executable(quorvane entry/main.cc resources/quorvane.rc)
set_property(SOURCE resources/quorvane.rc APPEND PROPERTY OBJECT_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/quorvane.ico
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/quorvane.exe.manifest)
target_link_options(quorvane PRIVATE -municode)
target_link_libraries(quorvane PRIVATE quorvane_system)

# The sample game's program, which the sample game's installer
# (samples/installer/, assembled by the native build) ships, so that the
# game's play tasks start a real Windows program.
add_executable(ostry WIN32 samples/installer/game_main.cc)
target_link_options(ostry PRIVATE -municode)
