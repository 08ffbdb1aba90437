#include "standin/files/host_errors.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// Every errno value the host's file calls give the stand-in, and one it does
// not expect, without a path.
TEST(HostErrors, EachErrnoHasItsWindowsCode) {
  const struct {
    int error;
    DWORD code;
  } cases[] = {
      {ENOENT, ERROR_PATH_NOT_FOUND},  // without a path, a folder on the way
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EROFS, ERROR_ACCESS_DENIED},
      {EISDIR, ERROR_ACCESS_DENIED},
      {ETXTBSY, ERROR_ACCESS_DENIED},
      {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},
      {EFBIG, ERROR_DISK_FULL},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EIO, ERROR_GEN_FAILURE},
      {0, ERROR_GEN_FAILURE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorFromErrno(c.error), c.code) << "errno " << c.error;
  }
}

// ENOENT by where it happened: only the file missing, or a folder on the way.
// Other values do not look at the path.
TEST(HostErrors, MissingFileOrMissingFolder) {
  std::string pattern = (fs::temp_directory_path() / "host-errors-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string root = pattern;
  fs::create_directories(root + "/folder");
  std::ofstream(root + "/file") << "x";
  const struct {
    int error;
    std::string path;
    DWORD code;
  } cases[] = {
      {ENOENT, root + "/folder/missing", ERROR_FILE_NOT_FOUND},
      {ENOENT, root + "/missing", ERROR_FILE_NOT_FOUND},
      {ENOENT, root + "/absent/missing", ERROR_PATH_NOT_FOUND},
      {ENOENT, root + "/file/missing", ERROR_PATH_NOT_FOUND},  // a file is no folder
      {ENOENT, "/missing-at-the-root", ERROR_FILE_NOT_FOUND},
      {ENOENT, "relative", ERROR_PATH_NOT_FOUND},
      {EACCES, root + "/folder/missing", ERROR_ACCESS_DENIED},
      {ENOTDIR, root + "/folder/missing", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorFromErrno(c.error, c.path), c.code) << c.path << " errno " << c.error;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace standin
