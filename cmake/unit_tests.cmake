# The unit tests (quorvane_tests): each folder's behaviour, through the
# stand-in's test controls, beside the code they test.
set(UNIT_TEST_SOURCES
  # stand-in core
  standin/com/com_test.cc
  standin/com/oleauto_test.cc
  standin/com/hglobal_test.cc
  standin/base/fault_site_test.cc
  # machine and registry store
  standin/machine/machine_test.cc
  standin/machine/machine_settings_test.cc standin/process/event_log_test.cc
  standin/machine/locked_machine_test.cc
  standin/registry_store/registry_store_test.cc standin/database/database_change_probe_test.cc
  standin/registry/registry_test.cc
  standin/registry_store/registry_path_test.cc
  tools/machine/reg_export_test.cc tools/machine/reg_export.cc
  # text, paths, process basics
  standin/base/unicode_test.cc
  standin/files/paths_test.cc
  standin/shell/path_combine_test.cc
  standin/files/file_path_test.cc
  standin/files/host_files_test.cc
  standin/process/command_line_test.cc
  standin/process/process_test.cc
  # modules
  standin/loader/pe_image_test.cc
  standin/loader/module_test.cc
  tools/gdfpack/pe_writer_test.cc
  # WMI
  standin/wmi/wmi_test.cc standin/wmi/wql_test.cc
  # Games Explorer
  standin/gameux/game_explorer_test.cc
  # shell
  standin/shell/shell_folders_test.cc standin/files/full_path_test.cc standin/shell/shell_link_test.cc
  # DOM
  standin/msxml/msxml_test.cc
  standin/msxml/msxml_load_test.cc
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
gtest_discover_tests(quorvane_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QUORVANE_MACHINE=${CMAKE_CURRENT_BINARY_DIR}/test-machine")
