// What the page of `gdfpack check --html` shows (html_page.h), made from
// the check's findings on Linux: each edition's preview (the tool's run on
// a simulated machine), and for each player's language the GDF each
// reader takes, the tasks Windows 7's Games Explorer reads from that GDF,
// and the task shortcuts the tool names from the GDF it reads.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "standin/gameux/explorer_tasks.h"
#include "tools/gdfpack/check/check_platform.h"
#include "tools/gdfpack/check/edition_preview.h"
#include "tools/gdfpack/check/html_page.h"

namespace gdfpack {

// What the preview learnt of each GDF (an index into the request's
// languages) beyond the runs themselves.
struct PreviewExtras {
  // The GDF the preview machines' user got from the tool's resource loader:
  // the runs' shortcuts are named from it.
  std::size_t machineGdf = 0;
  // The tasks Windows 7's Games Explorer reads from each GDF it shows a
  // player, read on the win7 machine.
  std::map<std::size_t, std::vector<standin::ExplorerTask>> explorerTasks;
  // The shortcuts the tool names from each other GDF its loader takes for
  // a player: its task walk over that GDF, on the first machine.
  std::map<std::size_t, std::vector<ExpectedShortcut>> toolShortcuts;
};

struct PageFindings {
  const CheckRequest* request = nullptr;
  const std::vector<EditionPreview>* previews = nullptr;
  const PreviewExtras* extras = nullptr;
  const CheckFindings* findings = nullptr;
  const std::vector<GdfWarning>* warnings = nullptr;
};

// The page's content; it points into `findings.request`'s languages.
PageContent BuildPage(const PageFindings& findings);

}  // namespace gdfpack
