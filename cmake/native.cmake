# The native target: the system against the stand-in for the Windows platform.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
find_package(Threads REQUIRED)

# --- SQLite and libxml2 ---------------------------------------------------------
# Programs link the shared libraries, except one that sets its property
# QUORVANE_STATIC_LIBRARIES (the tool, below): it gets the archives instead.
set(QUORVANE_STATIC_ARCHIVES sqlite3 xml2 icuuc icudata lzma z)
set(QUORVANE_STATIC_PLATFORM_LIBRARIES ON)
set(static_archives "")
foreach(name IN LISTS QUORVANE_STATIC_ARCHIVES)
  find_library(QUORVANE_ARCHIVE_${name} NAMES lib${name}.a)
  if(QUORVANE_ARCHIVE_${name})
    list(APPEND static_archives ${QUORVANE_ARCHIVE_${name}})
  else()
    set(QUORVANE_STATIC_PLATFORM_LIBRARIES OFF)
  endif()
endforeach()
set(wants_archives "$<BOOL:$<TARGET_PROPERTY:QUORVANE_STATIC_LIBRARIES>>")
add_library(platform_libraries INTERFACE)
target_include_directories(platform_libraries INTERFACE
  ${LIBXML2_INCLUDE_DIRS} ${SQLITE3_INCLUDE_DIRS})
target_compile_options(platform_libraries INTERFACE
  ${LIBXML2_CFLAGS_OTHER} ${SQLITE3_CFLAGS_OTHER})
target_link_libraries(platform_libraries INTERFACE
  "$<$<NOT:${wants_archives}>:PkgConfig::LIBXML2>"
  "$<$<NOT:${wants_archives}>:PkgConfig::SQLITE3>")
foreach(archive IN LISTS static_archives ITEMS dl m)
  target_link_libraries(platform_libraries INTERFACE "$<${wants_archives}:${archive}>")
endforeach()

# --- The stand-in ------------------------------------------------------------
set(STANDIN_SOURCES
  # core: COM, OLE Automation, memory, faults, trace
  standin/com/com_object.cc
  standin/com/com.cc
  standin/com/oleauto.cc
  standin/com/hglobal.cc
  standin/base/faults.cc
  standin/base/fault_site.cc
  standin/base/trace.cc
  standin/base/last_error.cc
  standin/testing/test_controls.cc
  # machine folder, settings, log, registry store
  standin/machine/machine.cc
  standin/machine/machine_settings.cc standin/machine/machine_creation.cc standin/machine/drive_c.cc standin/process/event_log.cc
  standin/machine/heap_setting.cc
  standin/machine/machine_folder.cc standin/machine/run_lock.cc standin/database/database_failure.cc
  standin/database/database.cc standin/database/database_change_probe.cc
  standin/registry_store/registry_store.cc
  standin/registry/registry.cc
  standin/registry_store/registry_path.cc standin/registry/registry_order.cc standin/registry/registry_access.cc
  standin/registry/registry_cache.cc standin/registry/registry_handles.cc standin/registry/registry_wow64.cc
  standin/registry/registry_trace.cc
  # text, drives and paths, process basics
  standin/base/unicode.cc
  standin/files/paths.cc
  standin/files/file_path.cc
  standin/files/host_files.cc
  standin/process/process.cc
  standin/process/command_line.cc standin/process/command_line_api.cc
  standin/shell/path_combine.cc
  # modules and resources
  standin/loader/pe_image.cc
  standin/loader/module.cc
  # Games Explorer
  standin/gameux/game_explorer.cc
  standin/gameux/game_registrations.cc
  standin/base/guid_text.cc
  standin/gameux/module_gdf.cc
  # WMI
  standin/wmi/wmi.cc standin/wmi/wql.cc
  # shell: special folders, full paths, shell links
  standin/shell/shell_folders.cc standin/files/full_path.cc standin/shell/shell_link.cc standin/shell/lnk_file.cc
  # XML DOM
  standin/msxml/msxml.cc
  standin/msxml/msxml_tree.cc standin/msxml/msxml_select.cc
  standin/msxml/msxml_load.cc
)
add_library(standin STATIC ${STANDIN_SOURCES})
target_include_directories(standin PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(standin PUBLIC platform_libraries Threads::Threads)

add_library(quorvane_system STATIC ${SYSTEM_SOURCES})
target_link_libraries(quorvane_system PUBLIC standin)

# The tool, entered through the stand-in's main.
add_executable(quorvane entry/main.cc standin/process/main.cc)
target_link_libraries(quorvane PRIVATE quorvane_system)

# Every run of the tool is a process of its own, and on the virtual machines
# it is measured on, loading and relocating shared libraries took a third of
# a removal.  Outside the sanitizer build the tool is one static executable
# when the archives of SQLite, libxml2 (with what libxml2 needs) and the C
# library are installed: the dynamic loader then has nothing to do (a removal
# takes 1.8 ms less, with 55 page faults fewer).  The link warns that
# getpwuid (a machine folder without HOME), and dlopen and the resolver that
# SQLite and libxml2 reference but the tool never calls, need this glibc at
# run time: true of any build made and run here, so those notices, and only
# those, are left out of the link's output (cmake/static_link_filter.sh).
if(NOT QUORVANE_SANITIZE AND QUORVANE_STATIC_PLATFORM_LIBRARIES)
  find_library(QUORVANE_ARCHIVE_c NAMES libc.a)
  if(QUORVANE_ARCHIVE_c)
    find_program(BASH_PROGRAM bash REQUIRED)
    set_property(TARGET quorvane PROPERTY QUORVANE_STATIC_LIBRARIES ON)
    target_link_options(quorvane PRIVATE -static -no-pie)
    set_property(TARGET quorvane PROPERTY RULE_LAUNCH_LINK
      "${BASH_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/static_link_filter.sh")
  endif()
endif()

# --- Tools -------------------------------------------------------------------
add_library(pe_writer STATIC tools/gdfpack/pe_writer.cc)
target_include_directories(pe_writer PUBLIC ${PROJECT_SOURCE_DIR})
# gdfpack's check reads the GDF with the system's own code on simulated
# machines, and runs the native quorvane.
add_executable(gdfpack tools/gdfpack/gdfpack_main.cc tools/gdfpack/pack_files.cc
  tools/gdfpack/gdf_xml_check.cc tools/gdfpack/check_command.cc tools/gdfpack/edition_preview.cc
  tools/gdfpack/gdf_problems.cc)
target_link_libraries(gdfpack PRIVATE pe_writer quorvane_system)
add_executable(quorvane-machine tools/machine/quorvane_machine.cc tools/machine/reg_export.cc)
target_link_libraries(quorvane-machine PRIVATE standin)

if(QUORVANE_WINDOWS_BUILD)
  include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
endif()

# Benchmarks: run by hand (see the README), not by CTest.
include(${CMAKE_CURRENT_LIST_DIR}/benchmarks.cmake)

if(BUILD_TESTING)
  include(${CMAKE_CURRENT_LIST_DIR}/native_tests.cmake)
endif()
