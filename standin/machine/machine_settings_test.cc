#include "standin/machine/machine_settings.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(MachineSettingsTest, EditionNames) {
  for (Edition edition : kEditions) {
    Edition parsed = Edition::kXp;
    ASSERT_TRUE(ParseEdition(EditionName(edition), &parsed));
    EXPECT_EQ(edition, parsed);
  }
  Edition unchanged = Edition::kVista;
  EXPECT_FALSE(ParseEdition("win8", &unchanged));
  EXPECT_FALSE(ParseEdition("WIN7", &unchanged));
  EXPECT_EQ(Edition::kVista, unchanged);
}

// Only Vista and 7 offer the Games Explorer, and only while it is
// registered; only XP has XP's folders.
TEST(MachineSettingsTest, GamesExplorerAndFolders) {
  const struct {
    Edition edition;
    bool registered;
    bool gamesExplorer;
    bool xpFolders;
  } cases[] = {
      {Edition::kXp, true, false, true},      {Edition::kVista, true, true, false},
      {Edition::kVista, false, false, false}, {Edition::kWin7, true, true, false},
      {Edition::kWin7, false, false, false},  {Edition::kWin10, true, false, false},
  };
  for (const auto& c : cases) {
    MachineSettings settings;
    settings.edition = c.edition;
    settings.gamesExplorerRegistered = c.registered;
    EXPECT_EQ(c.gamesExplorer, HasGamesExplorer(settings)) << EditionName(c.edition);
    EXPECT_EQ(c.xpFolders, HasXpFolders(settings)) << EditionName(c.edition);
  }
}

}  // namespace
}  // namespace standin
