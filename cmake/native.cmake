# The native target: the system against the stand-in for the Windows platform.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
find_package(GTest REQUIRED)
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
  standin/com_object.cc
  standin/com.cc
  standin/oleauto.cc
  standin/hglobal.cc
  standin/faults.cc
  standin/trace.cc
  standin/last_error.cc
  standin/test_controls.cc
  # machine folder, settings, log, registry store
  standin/machine.cc
  standin/machine_folder.cc standin/run_lock.cc standin/database_failure.cc
  standin/database.cc standin/database_change_probe.cc
  standin/registry_store.cc
  standin/registry.cc
  # text, drives and paths, process basics
  standin/unicode.cc
  standin/paths.cc
  standin/file_path.cc
  standin/host_files.cc
  standin/process.cc
  standin/command_line.cc standin/command_line_api.cc
  standin/path_combine.cc
  # modules and resources
  standin/pe_image.cc
  standin/module.cc
  # Games Explorer
  standin/game_explorer.cc
  standin/game_registrations.cc
  standin/guid_text.cc
  standin/module_gdf.cc
  # WMI
  standin/wmi.cc standin/wql.cc
  # shell: special folders, full paths, shell links
  standin/shell_folders.cc standin/full_path.cc standin/shell_link.cc standin/lnk_file.cc
  # XML DOM
  standin/msxml.cc
  standin/msxml_tree.cc standin/msxml_select.cc
)
add_library(standin STATIC ${STANDIN_SOURCES})
target_link_libraries(standin PUBLIC platform_libraries Threads::Threads)

add_library(quorvane_system STATIC ${SYSTEM_SOURCES})
target_link_libraries(quorvane_system PUBLIC standin)

# The tool, entered through the stand-in's main.
add_executable(quorvane entry/main.cc standin/main.cc)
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
# gdfpack's check reads the GDF with the system's own code on simulated
# machines, and runs the native quorvane.
add_executable(gdfpack tools/gdfpack/gdfpack_main.cc tools/gdfpack/pack_files.cc
  tools/gdfpack/gdf_xml_check.cc tools/gdfpack/check_command.cc tools/gdfpack/edition_preview.cc
  tools/gdfpack/gdf_problems.cc)
target_link_libraries(gdfpack PRIVATE pe_writer quorvane_system)
add_executable(quorvane-machine tools/machine/quorvane_machine.cc tools/machine/reg_export.cc)
target_link_libraries(quorvane-machine PRIVATE standin)

# --- Tests -------------------------------------------------------------------
enable_testing()
set(UNIT_TEST_SOURCES
  # stand-in core
  standin/com_test.cc
  standin/oleauto_test.cc
  standin/hglobal_test.cc
  # machine and registry store
  standin/machine_test.cc
  standin/locked_machine_test.cc
  standin/registry_store_test.cc standin/database_change_probe_test.cc
  standin/registry_test.cc
  tools/machine/reg_export_test.cc tools/machine/reg_export.cc
  # text, paths, process basics
  standin/unicode_test.cc
  standin/paths_test.cc
  standin/file_path_test.cc
  standin/host_files_test.cc
  standin/command_line_test.cc
  standin/process_test.cc
  # modules
  standin/pe_image_test.cc
  standin/module_test.cc
  tools/gdfpack/pe_writer_test.cc
  # WMI
  standin/wmi_test.cc standin/wql_test.cc
  # Games Explorer
  standin/game_explorer_test.cc
  # shell
  standin/shell_folders_test.cc standin/full_path_test.cc standin/shell_link_test.cc
  # DOM
  standin/msxml_test.cc
  # the system
  common/wide_string_test.cc
  common/decimal_test.cc
  common/case_fold_test.cc
  gdf/gdf_document_test.cc
  entry/parse_arguments_test.cc
  entry/run_test.cc
  registration/dispatch_test.cc
  registration/explorer_route_test.cc
  registration/upgrade_route_test.cc
  identity/guid_text_test.cc
  identity/game_instance_lookup_test.cc
  tasks/task_shortcut_store_test.cc
  tasks/task_reader_test.cc
)
add_executable(quorvane_tests ${UNIT_TEST_SOURCES}
  tests/testing/gdf_fixture.cc tests/testing/trace_log.cc tests/testing/task_tree.cc
  tests/testing/machine_dump.cc tests/testing/machine_lock_holder.cc)
target_link_libraries(quorvane_tests PRIVATE quorvane_system pe_writer GTest::gtest GTest::gtest_main)
target_compile_definitions(quorvane_tests PRIVATE
  QUORVANE_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  HOLD_MACHINE_LOCK="$<TARGET_FILE:hold_machine_lock>")
add_dependencies(quorvane_tests hold_machine_lock)
include(GoogleTest)
gtest_discover_tests(quorvane_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QUORVANE_MACHINE=${CMAKE_CURRENT_BINARY_DIR}/test-machine")

# Benchmarks: run by hand (see the README), not by CTest.
include(${CMAKE_CURRENT_LIST_DIR}/benchmarks.cmake)

# A test program that starts the built quorvane, quorvane-machine and
# gdfpack: it gets their paths, and they are built before it.
function(quorvane_runs_built_programs target)
  target_compile_definitions(${target} PRIVATE
    QUORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUORVANE_BINARY="$<TARGET_FILE:quorvane>"
    QUORVANE_MACHINE_TOOL="$<TARGET_FILE:quorvane-machine>"
    GDFPACK="$<TARGET_FILE:gdfpack>"
    HOLD_MACHINE_LOCK="$<TARGET_FILE:hold_machine_lock>")
  add_dependencies(${target} quorvane quorvane-machine gdfpack hold_machine_lock)
endfunction()

# Holds a lock on a machine's database as another program would.
add_executable(hold_machine_lock tests/testing/hold_machine_lock.cc)
target_link_libraries(hold_machine_lock PRIVATE platform_libraries)

# End to end: the built programs on fresh machines.
add_executable(e2e_tests tests/e2e/quorvane_e2e_test.cc tests/e2e/routes_e2e_test.cc
  tests/e2e/inherited_state_e2e_test.cc tests/e2e/older_windows_e2e_test.cc
  tests/e2e/machine_e2e_test.cc tests/e2e/special_files_e2e_test.cc
  tests/testing/run_program.cc tests/testing/machine_dump.cc tests/testing/machine_lock_holder.cc)
target_link_libraries(e2e_tests PRIVATE standin GTest::gtest GTest::gtest_main)
quorvane_runs_built_programs(e2e_tests)
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "e2e.")

include(${CMAKE_CURRENT_LIST_DIR}/conformance_sources.cmake)
add_executable(conformance ${CONFORMANCE_SOURCES})
target_link_libraries(conformance PRIVATE quorvane_system)

if(QUORVANE_WINDOWS_BUILD)
  include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/native_tests.cmake)
