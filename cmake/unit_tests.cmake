# The unit tests (quorvane_tests): each folder's behaviour, through the
# stand-in's test controls, beside the code they test.
set(UNIT_TEST_SOURCES
  # stand-in core
  standin/com_test.cc
  standin/oleauto_test.cc
  standin/hglobal_test.cc
  standin/fault_site_test.cc
  # machine and registry store
  standin/machine_test.cc
  standin/machine_settings_test.cc standin/event_log_test.cc
  standin/locked_machine_test.cc
  standin/registry_store_test.cc standin/database_change_probe_test.cc
  standin/registry_test.cc
  standin/registry_path_test.cc
  tools/machine/reg_export_test.cc tools/machine/reg_export.cc
  # text, paths, process basics
  standin/unicode_test.cc
  standin/paths_test.cc
  standin/path_combine_test.cc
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
  standin/msxml_load_test.cc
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
  tests/testing/machine_dump.cc tests/testing/machine_lock_holder.cc
  tests/testing/platform_balance.cc)
target_link_libraries(quorvane_tests PRIVATE quorvane_system pe_writer GTest::gtest GTest::gtest_main)
target_compile_definitions(quorvane_tests PRIVATE
  QUORVANE_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  HOLD_MACHINE_LOCK="$<TARGET_FILE:hold_machine_lock>")
add_dependencies(quorvane_tests hold_machine_lock)
gtest_discover_tests(quorvane_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QUORVANE_MACHINE=${CMAKE_CURRENT_BINARY_DIR}/test-machine")
