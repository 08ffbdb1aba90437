#include "tools/gdfpack/pack/pack_command.h"

#include <cstdio>
#include <stdexcept>

#include "common/version.h"
#include "tools/gdfpack/base/arguments.h"
#include "tools/gdfpack/base/wide_text.h"
#include "tools/gdfpack/pack/gdf_xml_check.h"
#include "tools/gdfpack/pack/pack_files.h"
#include "tools/gdfpack/pack/pe_writer.h"

namespace gdfpack {

namespace {

enum PackOption { kHelp, kVersion, kOutput, kMachine, kForce };

const std::vector<OptionSpec> kPackOptions = {
    {kHelp, {"-h", "--help"}},
    {kVersion, {"--version"}},
    {kOutput, {"-o", "--output"}, true},
    {kMachine, {"--machine"}, true, true},
    {kForce, {"--force"}},
};

struct PackRequest {
  std::string input;
  std::string output;
  pe_writer::PeMachine machine = pe_writer::PeMachine::kX64;
  bool force = false;
};

int UsageError(const std::string& message) {
  WriteText(stderr, "gdfpack: " + message + "\nTry 'gdfpack --help'.\n");
  return 2;
}

int Failure(const std::string& message) {
  WriteText(stderr, "gdfpack: " + message + "\n");
  return 1;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The refusal of the positional argument `value`, or "" when it is taken
// as the input.
std::string TakeInput(const std::string& value, PackRequest* request) {
  if (!request->input.empty()) return "more than one input file";
  if (value.empty()) return "the input file name is empty";
  request->input = value;
  return "";
}

std::string TakeMachine(const Argument& argument, PackRequest* request) {
  if (argument.kind == Argument::Kind::kMissingValue) return "--machine needs x64 or x86";
  if (argument.value == "x64") {
    request->machine = pe_writer::PeMachine::kX64;
  } else if (argument.value == "x86") {
    request->machine = pe_writer::PeMachine::kX86;
  } else {
    return "unknown machine '" + argument.value + "' (x64 or x86)";
  }
  return "";
}

// The refusal of the option `argument`, or "" when it is taken.
std::string TakeOption(const Argument& argument, PackRequest* request) {
  switch (argument.id) {
    case kOutput:
      if (!request->output.empty()) return "the output is given twice";
      if (argument.kind == Argument::Kind::kMissingValue) {
        return argument.name + " needs a file name";
      }
      if (argument.value.empty()) return "the output file name is empty";
      request->output = argument.value;
      return "";
    case kMachine:
      return TakeMachine(argument, request);
    case kForce:
      request->force = true;
      return "";
  }
  return "";
}

// What the arguments ask for, read in their order: false when the command
// ends here, with `*status` (help or version shown, or a usage error).
bool ReadRequest(const std::vector<std::string>& arguments, const std::string& usage,
                 PackRequest* request, int* status) {
  for (const Argument& argument : ReadArguments(arguments, kPackOptions)) {
    std::string refusal;
    if (argument.kind == Argument::Kind::kUnknown) {
      refusal = "unknown option '" + argument.name + "'";
    } else if (argument.kind == Argument::Kind::kPositional) {
      refusal = TakeInput(argument.value, request);
    } else if (argument.id == kHelp || argument.id == kVersion) {
      if (argument.id == kHelp) std::fputs(usage.c_str(), stdout);
      if (argument.id == kVersion) std::puts("gdfpack " QUORVANE_RELEASE_TEXT);
      *status = 0;
      return false;
    } else {
      refusal = TakeOption(argument, request);
    }
    if (!refusal.empty()) {
      *status = UsageError(refusal);
      return false;
    }
  }
  if (request->input.empty()) {
    *status = UsageError("no input file");
    return false;
  }
  if (request->output.empty()) {
    *status = UsageError("no output file (-o MODULE.dll)");
    return false;
  }
  return true;
}

// The GDF's bytes, read and checked as the request says.
bool ReadGdf(const PackRequest& request, std::string* gdf, std::string* error) {
  if (!ReadInput(request.input, gdf, error)) return false;
  if (!CheckOutput(request.input, request.output, error)) return false;
  if (gdf->empty()) {
    *error = Quoted(request.input) + " is empty: a GDF resource of 0 bytes counts as missing";
    return false;
  }
  if (!request.force && !CheckGdfXml(*gdf, error)) {
    *error = Quoted(request.input) + ": " + *error + " (--force packs it all the same)";
    return false;
  }
  return true;
}

}  // namespace

int RunPack(const std::vector<std::string>& arguments, const std::string& usage) {
  PackRequest request;
  int status = 0;
  if (!ReadRequest(arguments, usage, &request, &status)) return status;

  std::string gdf;
  std::string error;
  if (!ReadGdf(request, &gdf, &error)) return Failure(error);
  std::string module;
  try {
    module = pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", gdf}}, request.machine);
  } catch (const std::exception& e) {
    return Failure(e.what());
  }
  // Checked again just before the write: the input may have been moved
  // into place meanwhile.
  if (!CheckOutput(request.input, request.output, &error)) return Failure(error);
  if (!WriteOutput(request.output, module, &error)) return Failure(error);
  return 0;
}

}  // namespace gdfpack
