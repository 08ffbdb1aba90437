#include "standin/files/host_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace standin {
namespace {

bool FolderOfExists(std::string_view hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string_view::npos) return false;
  const std::string folder(slash == 0 ? std::string_view("/") : hostPath.substr(0, slash));
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DWORD ErrorFromErrno(int error, std::string_view hostPath) {
  switch (error) {
    case ENOENT:
      return !hostPath.empty() && FolderOfExists(hostPath) ? ERROR_FILE_NOT_FOUND
                                                           : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:  // a file where a folder of the path should be
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:   // a folder where a file should be
    case ETXTBSY:  // a program running
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // larger than the file system holds
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace standin
