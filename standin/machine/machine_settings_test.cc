#include "standin/machine/machine_settings.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(MachineSettingsTest, EditionNames) {
  for (Edition edition : {Edition::kXp, Edition::kVista, Edition::kWin7}) {
    Edition parsed = Edition::kXp;
    ASSERT_TRUE(ParseEdition(EditionName(edition), &parsed));
    EXPECT_EQ(edition, parsed);
  }
  Edition unchanged = Edition::kVista;
  EXPECT_FALSE(ParseEdition("win8", &unchanged));
  EXPECT_FALSE(ParseEdition("WIN7", &unchanged));
  EXPECT_EQ(Edition::kVista, unchanged);
}

}  // namespace
}  // namespace standin
