// gdfpack: packs a Game Definition File into a resource-only DLL, as
// resource "__GDF_XML" of type "DATA", for the Games Explorer to read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/gdfpack/pe_writer.h"

namespace {

constexpr const char kUsage[] =
    "Usage: gdfpack GDF.xml -o MODULE.dll [--machine x64|x86]\n"
    "\n"
    "Packs GDF.xml, byte for byte, into a resource-only DLL as the resource\n"
    "\"__GDF_XML\" of type \"DATA\", as the Games Explorer reads it.\n"
    "\n"
    "  -o, --output FILE    the DLL to write (replaced if it exists)\n"
    "  --machine x64|x86    a 64-bit (PE32+, default) or 32-bit (PE32) DLL\n"
    "  -h, --help           show this help\n";

constexpr std::size_t kMaxInputSize = 256u << 20;

struct Options {
  std::string input;
  std::string output;
  pe_writer::PeMachine machine = pe_writer::PeMachine::kX64;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "gdfpack: %s\nTry 'gdfpack --help'.\n", message.c_str());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "gdfpack: %s\n", message.c_str());
  return 1;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Reads the whole file; on failure, `error` says why.
bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "cannot read " + Quoted(path) + ": not a regular file";
    close(fd);
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxInputSize) {
    *error = Quoted(path) + " is too large (more than 256 MiB)";
    close(fd);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(got));
    if (bytes->size() > kMaxInputSize) {
      *error = Quoted(path) + " is too large (more than 256 MiB)";
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

// Writes the file beside its final name, then renames it into place, so a
// reader never sees half a module and a failure leaves no partial file.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string temporary = path + ".gdfpack-" + std::to_string(getpid()) + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool haveInput = false;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-o" || arg == "--output") {
      if (haveOutput) return UsageError("the output is given twice");
      if (!value(&options.output)) return UsageError(std::string(arg) + " needs a file name");
      if (options.output.empty()) return UsageError("the output file name is empty");
      haveOutput = true;
    } else if (arg == "--machine" || arg.rfind("--machine=", 0) == 0) {
      std::string machine;
      if (arg == "--machine") {
        if (!value(&machine)) return UsageError("--machine needs x64 or x86");
      } else {
        machine = std::string(arg.substr(10));
      }
      if (machine == "x64") {
        options.machine = pe_writer::PeMachine::kX64;
      } else if (machine == "x86") {
        options.machine = pe_writer::PeMachine::kX86;
      } else {
        return UsageError("unknown machine '" + machine + "' (x64 or x86)");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      if (haveInput) return UsageError("more than one input file");
      if (arg.empty()) return UsageError("the input file name is empty");
      options.input = std::string(arg);
      haveInput = true;
    }
  }
  if (!haveInput) return UsageError("no input file");
  if (!haveOutput) return UsageError("no output file (-o MODULE.dll)");

  std::string gdf;
  std::string error;
  if (!ReadInput(options.input, &gdf, &error)) return Failure(error);
  if (gdf.empty()) {
    return Failure(Quoted(options.input) +
                   " is empty: a GDF resource of 0 bytes counts as missing");
  }

  std::string module;
  try {
    module = pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", gdf}}, options.machine);
  } catch (const std::exception& e) {
    return Failure(e.what());
  }
  if (!WriteOutput(options.output, module, &error)) return Failure(error);
  return 0;
}
