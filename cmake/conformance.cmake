# The conformance program: the platform behaviours the system relies on,
# built for both targets: natively against the stand-in, and as
# conformance.exe against Windows (here: Wine).
add_executable(conformance
  tests/conformance/conformance.cc
  tests/conformance/bstr_conformance.cc
  tests/conformance/command_line_conformance.cc
  tests/conformance/path_combine_conformance.cc
  tests/conformance/resource_conformance.cc
  tests/conformance/dom_conformance.cc
  tests/conformance/gdf_conformance.cc
  tests/conformance/shell_conformance.cc
  tests/conformance/file_names_conformance.cc
  tests/conformance/registry_conformance.cc
  tests/conformance/result_code_conformance.cc
  tests/conformance/explorer_conformance.cc
)
target_link_libraries(conformance PRIVATE quorvane_system)
