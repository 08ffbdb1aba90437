// The shortcut files below a folder of the simulated machine, read and told
// as `quorvane-machine show` and `gdfpack check` both show them: each read
// only when it is a regular file, and only up to the largest a shell link
// can be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/shell/lnk_file.h"

namespace standin {

struct ShortcutFile {
  std::u16string path;  // its Windows path: the folder's, then the file's below it
  int error = 0;        // 0, or why it could not be read (an errno value; EFBIG: too large)
  bool isLink = false;  // read, and a well-formed shell link
  ShellLinkData link;   // when isLink
};

// Every regular file below the Windows folder `root` of the current machine,
// sorted by path; none when the folder is not there.
std::vector<ShortcutFile> ReadShortcutFiles(std::u16string_view root);

// The lines below a shortcut's path that tell what it is: its target,
// arguments and working directory (those it has), or why it is none, each
// line after four spaces and ending with a line end.
std::string DescribeShortcutFile(const ShortcutFile& file);

}  // namespace standin
