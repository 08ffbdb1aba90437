/*
 * Rewrites a key path in place so that the 32-bit view of SOFTWARE lands in its Wow6432Node
 * subkey.
 */
#include "standin/registry/registry_wow64.h"

#include <algorithm>
#include <string_view>

#include "standin/base/unicode.h"
#include "standin/machine/machine.h"

namespace standin {

void RedirectForWow64(const KeyHandle& parent, REGSAM access, std::u16string* path) {
  if (!parent.rootName || parent.root != RegistryRoot::kLocalMachine) return;
  // KEY_WOW64_64KEY is tested first and wins when both flags are set; the machine's setting counts
  // only when neither is.
  const bool view32 = (access & KEY_WOW64_64KEY)   ? false
                      : (access & KEY_WOW64_32KEY) ? true
                                                   : ReadSettings().wow64;
  if (!view32) return;
  constexpr std::u16string_view kSoftware = u"SOFTWARE";
  constexpr std::u16string_view kNode = u"Wow6432Node";
  const std::u16string_view text = *path;
  const std::size_t end = std::min(text.find(u'\\'), text.size());
  if (end != kSoftware.size() || !EqualsIgnoreCase(text.substr(0, end), kSoftware)) return;
  const std::u16string_view rest = end < text.size() ? text.substr(end + 1) : std::u16string_view();
  const std::size_t restEnd = std::min(rest.find(u'\\'), rest.size());
  // A path already inside the node stays as it is, or the node would appear twice.
  if (restEnd == kNode.size() && EqualsIgnoreCase(rest.substr(0, restEnd), kNode)) return;
  // "SOFTWARE\Vendor" has end 8 and becomes "SOFTWARE\Wow6432Node\Vendor". The insert comes last
  // because `text` and `rest` view the string it changes.
  path->insert(end, std::u16string(u"\\") + std::u16string(kNode));
}

}  // namespace standin
