// What `gdfpack check` shows of the tool's runs on the simulated machines
// (Linux): each edition's preview, and the problems the runs reveal.
#pragma once

#include <string>
#include <vector>

#include "tools/gdfpack/check/edition_preview.h"
#include "tools/gdfpack/check/gdf_problems.h"

namespace gdfpack {

// One edition's preview: the run's outcome, its log (with `verbose`), its
// message boxes, the Games Explorer's tasks and the shortcuts it left.
void PrintPreview(const EditionPreview& preview, bool verbose);

// Why a run ended as it did, when it failed or registered nothing; empty
// when it went well.
std::string RunFailure(const EditionPreview& preview);

// Each run that failed or registered nothing, editions with the same cause
// in one problem.
std::vector<GdfProblem> FailedRuns(const std::vector<EditionPreview>& previews);

// Each shortcut the walk hands on but the run `own` (where the tool makes
// its own shortcuts) did not leave: its save failed.
std::vector<GdfProblem> UnsavedShortcuts(const EditionPreview& own,
                                         const std::vector<ExpectedShortcut>& expected);

// The heading of the problem list: the editions where a task's problem
// holds.
std::string ProblemsHeading(const std::vector<EditionPreview>& previews);

}  // namespace gdfpack
