// The resources that the Windows build links into quorvane.exe, read back
// out of the built file: exactly one manifest, ours, asking for
// administrator rights without UI access and naming Windows Vista and 7 as
// supported; an icon group whose icons are all there, at 16x16 and 32x32 in
// 32 bits; the version information.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/version.h"
#include "standin/loader/pe_image.h"

namespace {

using standin::PeImage;
using standin::ResourceKey;
using standin::ResourceLocation;
using standin::ResourceLookup;

constexpr WORD RT_ICON = 3;
constexpr WORD RT_GROUP_ICON = 14;
constexpr WORD RT_VERSION = 16;
constexpr WORD RT_MANIFEST = 24;
constexpr WORD CREATEPROCESS_MANIFEST_RESOURCE_ID = 1;

constexpr char kVistaId[] = "{e2011457-1546-43c5-a5fe-008deee3d3f0}";
constexpr char kWindows7Id[] = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
WORD Get16(std::string_view bytes, std::size_t at) {
  return static_cast<WORD>(static_cast<std::uint8_t>(bytes[at]) |
                           (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// --- What the manifest must say ----------------------------------------------

std::string Text(const xmlChar* text) {
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Everything wrong with `manifest` as the manifest of a program that asks
// for the execution level `level` (quorvane.exe's by default); empty when
// nothing is.  Elements are matched by namespace and local name, as Windows
// reads a manifest; prefixes, attribute order and layout do not matter.
std::vector<std::string> ManifestFaults(std::string_view manifest,
                                        const std::string& wantedLevel = "requireAdministrator") {
  std::vector<std::string> faults;
  xmlDoc* document =
      xmlReadMemory(manifest.data(), static_cast<int>(manifest.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!document) return {"not well-formed XML"};
  xmlXPathContext* context = xmlXPathNewContext(document);
  xmlXPathRegisterNs(context, BAD_CAST "v1", BAD_CAST "urn:schemas-microsoft-com:asm.v1");
  xmlXPathRegisterNs(context, BAD_CAST "v3", BAD_CAST "urn:schemas-microsoft-com:asm.v3");
  xmlXPathRegisterNs(context, BAD_CAST "c", BAD_CAST "urn:schemas-microsoft-com:compatibility.v1");
  auto select = [&](const char* path) {
    std::vector<xmlNode*> nodes;
    xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST path, context);
    if (result && result->nodesetval) {
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        nodes.push_back(result->nodesetval->nodeTab[i]);
      }
    }
    xmlXPathFreeObject(result);
    return nodes;
  };

  if (select("/v1:assembly[@manifestVersion='1.0']").size() != 1) {
    faults.push_back("no asm.v1 assembly of manifestVersion 1.0");
  }
  const std::vector<xmlNode*> levels = select(
      "/v1:assembly/v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel");
  if (levels.size() != 1) {
    faults.push_back("requestedExecutionLevel found " + std::to_string(levels.size()) +
                     " times, not once");
  } else {
    const auto attribute = [&](const char* name) {
      xmlChar* value = xmlGetNoNsProp(levels[0], BAD_CAST name);
      std::string text = value ? Text(value) : "(absent)";
      xmlFree(value);
      return text;
    };
    const std::string level = attribute("level");
    if (level != wantedLevel) faults.push_back("level is " + level);
    const std::string uiAccess = attribute("uiAccess");
    if (uiAccess != "false") faults.push_back("uiAccess is " + uiAccess);
  }
  std::set<std::string> supported;
  for (xmlNode* node : select("/v1:assembly/c:compatibility/c:application/c:supportedOS/@Id")) {
    xmlChar* value = xmlNodeGetContent(node);
    supported.insert(Lower(Text(value)));
    xmlFree(value);
  }
  if (supported.count(kVistaId) == 0) faults.push_back("Windows Vista not supported");
  if (supported.count(kWindows7Id) == 0) faults.push_back("Windows 7 not supported");

  xmlXPathFreeContext(context);
  xmlFreeDoc(document);
  return faults;
}

std::string Joined(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
  return text;
}

std::string SourceManifest() {
  return ReadFile(QUORVANE_SOURCE_DIR "/resources/quorvane.exe.manifest");
}

// quorvane-user.exe's: the rights of whoever runs it, so that an installer
// that is not elevated can start it.
std::string UserSourceManifest() {
  return ReadFile(QUORVANE_SOURCE_DIR "/resources/quorvane-user.exe.manifest");
}

// `text` as the UTF-16LE bytes a version resource holds it in.
std::string Utf16Bytes(const std::string& text) {
  std::string bytes;
  for (char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

// gdfpack.exe's: the rights of whoever runs it, said outright so that
// installer detection never asks for more.
std::string GdfpackSourceManifest() {
  return ReadFile(QUORVANE_SOURCE_DIR "/resources/gdfpack.exe.manifest");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return "(\"" + from + "\" not in the manifest)";
  return text.replace(at, from.size(), to);
}

TEST(ManifestFaultsTest, FindsEachMissingFactAndIgnoresLayout) {
  const std::string ours = SourceManifest();
  ASSERT_FALSE(ours.empty());
  const std::string level =
      "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>";
  const std::size_t trustStart = ours.find("<trustInfo");
  const std::size_t trustEnd = ours.find("</trustInfo>");
  ASSERT_NE(trustEnd, std::string::npos);
  const std::string trustInfo =
      ours.substr(trustStart, trustEnd + sizeof("</trustInfo>") - 1 - trustStart);
  struct Case {
    const char* what;
    std::string manifest;
    std::string faults;
  } cases[] = {
      {"ours", ours, ""},
      {"attributes reordered, other quotes and spacing",
       Replaced(ours, level,
                "<requestedExecutionLevel\n   uiAccess = 'false'\tlevel='requireAdministrator'>"
                "</requestedExecutionLevel>"),
       ""},
      {"trustInfo under a prefix of its own",
       Replaced(ours, trustInfo,
                "<s:trustInfo xmlns:s=\"urn:schemas-microsoft-com:asm.v3\"><s:security>"
                "<s:requestedPrivileges><s:requestedExecutionLevel uiAccess=\"false\" "
                "level=\"requireAdministrator\"/></s:requestedPrivileges></s:security>"
                "</s:trustInfo>"),
       ""},
      {"only the security element under the prefix",
       Replaced(Replaced(ours, "<security>", "<s:security xmlns:s=\"urn:x\">"), "</security>",
                "</s:security>"),
       "requestedExecutionLevel found 0 times, not once"},
      {"Ids in upper case", Replaced(ours, kVistaId, "{E2011457-1546-43C5-A5FE-008DEEE3D3F0}"), ""},
      {"runs as the invoker", Replaced(ours, "\"requireAdministrator\"", "\"asInvoker\""),
       "level is asInvoker"},
      {"highest available", Replaced(ours, "\"requireAdministrator\"", "\"highestAvailable\""),
       "level is highestAvailable"},
      {"UI access", Replaced(ours, "uiAccess=\"false\"", "uiAccess=\"true\""), "uiAccess is true"},
      {"uiAccess left out", Replaced(ours, " uiAccess=\"false\"", ""), "uiAccess is (absent)"},
      {"no Windows 7", Replaced(ours, kWindows7Id, "{00000000-0000-0000-0000-000000000000}"),
       "Windows 7 not supported"},
      {"no Windows Vista", Replaced(ours, kVistaId, "{00000000-0000-0000-0000-000000000000}"),
       "Windows Vista not supported"},
      {"compatibility outside its namespace",
       Replaced(ours, " xmlns=\"urn:schemas-microsoft-com:compatibility.v1\"", ""),
       "Windows Vista not supported; Windows 7 not supported"},
      {"trustInfo outside its namespace",
       Replaced(ours, " xmlns=\"urn:schemas-microsoft-com:asm.v3\"", ""),
       "requestedExecutionLevel found 0 times, not once"},
      {"two execution levels", Replaced(ours, level, level + level),
       "requestedExecutionLevel found 2 times, not once"},
      {"manifest version 2", Replaced(ours, "manifestVersion=\"1.0\"", "manifestVersion=\"2.0\""),
       "no asm.v1 assembly of manifestVersion 1.0"},
      {"not XML", Replaced(ours, "</assembly>", "</assembl>"), "not well-formed XML"},
      {"empty", "", "not well-formed XML"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Joined(ManifestFaults(c.manifest)), c.faults) << c.what;
  }
  // gdfpack.exe's asks for the invoker's rights, and no more.
  const std::string gdfpack = GdfpackSourceManifest();
  ASSERT_FALSE(gdfpack.empty());
  EXPECT_EQ(Joined(ManifestFaults(gdfpack, "asInvoker")), "");
  EXPECT_EQ(Joined(ManifestFaults(gdfpack)), "level is asInvoker");
  EXPECT_EQ(Joined(ManifestFaults(ours, "asInvoker")), "level is requireAdministrator");
}

// --- The built programs ------------------------------------------------------

class BuiltExeTest : public testing::Test {
 protected:
  // Reads `path` into bytes_ and parses it; fails the test when it cannot.
  void Load(const std::string& path) {
    bytes_ = ReadFile(path);
    ASSERT_FALSE(bytes_.empty()) << path << " is missing: build the Windows target first";
    ASSERT_TRUE(image_.Parse(bytes_)) << path << " is not a PE image";
  }

  // The IDs of every resource of type `type`; a string name fails the test.
  std::vector<WORD> Names(WORD type) {
    std::vector<WORD> ids;
    ResourceKey name;
    for (std::size_t i = 0;
         image_.ResourceNameAt(ResourceKey::Id(type), i, &name) == ResourceLookup::kFound; ++i) {
      EXPECT_TRUE(name.isId) << "type " << type << " has a string name";
      ids.push_back(name.id);
    }
    return ids;
  }

  std::string_view Resource(WORD type, WORD id) {
    ResourceLocation location;
    if (image_.FindResource(ResourceKey::Id(type), ResourceKey::Id(id), &location) !=
        ResourceLookup::kFound) {
      return {};
    }
    return std::string_view(bytes_).substr(location.offset, location.size);
  }

  // The version information of the program loaded: the project's version.
  void ExpectVersionInformation() {
    const std::string_view version = Resource(RT_VERSION, 1);
    // VS_VERSIONINFO: length, value length, type, then "VS_VERSION_INFO" in
    // UTF-16 and, aligned, VS_FIXEDFILEINFO with its signature.
    ASSERT_GE(version.size(), 6u + 32u + 2u + 52u);
    EXPECT_EQ(Get16(version, 0), version.size());
    EXPECT_EQ(Get16(version, 2), 52);
    const std::u16string key = u"VS_VERSION_INFO";
    for (std::size_t i = 0; i < key.size(); ++i) EXPECT_EQ(Get16(version, 6 + 2 * i), key[i]);
    EXPECT_EQ(Get32(version, 40), 0xFEEF04BDu);
    // The file and product versions are the project's (common/version.h).
    const std::uint32_t high = (QUORVANE_VERSION_MAJOR << 16) | QUORVANE_VERSION_MINOR;
    const std::uint32_t low = QUORVANE_VERSION_PATCH << 16;
    EXPECT_EQ(Get32(version, 48), high);  // dwFileVersionMS
    EXPECT_EQ(Get32(version, 52), low);   // dwFileVersionLS
    EXPECT_EQ(Get32(version, 56), high);  // dwProductVersionMS
    EXPECT_EQ(Get32(version, 60), low);   // dwProductVersionLS
  }

  std::string bytes_;
  PeImage image_;
};

TEST_F(BuiltExeTest, HoldsOurManifestAndNoOther) {
  Load(QUORVANE_EXE);
  EXPECT_EQ(image_.is64(), QUORVANE_EXE_IS64 != 0);
  EXPECT_EQ(Names(RT_MANIFEST), std::vector<WORD>{CREATEPROCESS_MANIFEST_RESOURCE_ID});
  const std::string_view manifest = Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
  EXPECT_EQ(Joined(ManifestFaults(manifest)), "");
  // The very file in resources/, not an older build of it.
  EXPECT_EQ(manifest, SourceManifest());
}

TEST_F(BuiltExeTest, IconGroupHoldsItsIconsInThirtyTwoBits) {
  Load(QUORVANE_EXE);
  const std::vector<WORD> groups = Names(RT_GROUP_ICON);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups[0], 1);  // the group that Explorer shows for the file

  // GRPICONDIR: reserved, type 1, count; then 14-byte entries ending in the
  // RT_ICON ID of each image.
  const std::string_view group = Resource(RT_GROUP_ICON, groups[0]);
  ASSERT_GE(group.size(), 6u);
  EXPECT_EQ(Get16(group, 0), 0);
  EXPECT_EQ(Get16(group, 2), 1);
  const std::size_t count = Get16(group, 4);
  ASSERT_EQ(group.size(), 6 + 14 * count);
  std::set<unsigned> sizes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 14 * i;
    const unsigned width = static_cast<std::uint8_t>(group[entry]);
    const unsigned height = static_cast<std::uint8_t>(group[entry + 1]);
    const WORD bitCount = Get16(group, entry + 6);
    const std::uint32_t bytesInRes = Get32(group, entry + 8);
    const WORD id = Get16(group, entry + 12);
    SCOPED_TRACE("icon " + std::to_string(id));
    const std::string_view icon = Resource(RT_ICON, id);
    ASSERT_EQ(icon.size(), bytesInRes);
    // A DIB: BITMAPINFOHEADER, height doubled for the AND mask.
    ASSERT_GE(icon.size(), 40u);
    EXPECT_EQ(Get32(icon, 0), 40u);
    EXPECT_EQ(Get32(icon, 4), width);
    EXPECT_EQ(Get32(icon, 8), 2 * height);
    EXPECT_EQ(Get16(icon, 14), bitCount);
    if (bitCount == 32 && width == height) sizes.insert(width);
  }
  EXPECT_EQ(sizes.count(16), 1u);
  EXPECT_EQ(sizes.count(32), 1u);
}

TEST_F(BuiltExeTest, CarriesVersionInformation) {
  Load(QUORVANE_EXE);
  ExpectVersionInformation();
}

// gdfpack.exe: its own manifest alone, and the version information.
TEST_F(BuiltExeTest, GdfpackHoldsItsManifestAndVersion) {
  Load(GDFPACK_EXE);
  EXPECT_EQ(image_.is64(), QUORVANE_EXE_IS64 != 0);
  EXPECT_EQ(Names(RT_MANIFEST), std::vector<WORD>{CREATEPROCESS_MANIFEST_RESOURCE_ID});
  const std::string_view manifest = Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
  EXPECT_EQ(Joined(ManifestFaults(manifest, "asInvoker")), "");
  EXPECT_EQ(manifest, GdfpackSourceManifest());
  ExpectVersionInformation();
}

// quorvane-user.exe, the per-user twin: the same icon and version, its own
// manifest (the invoker's rights) and file name.
TEST_F(BuiltExeTest, PerUserTwinHoldsItsManifestIconAndVersion) {
  Load(QUORVANE_USER_EXE);
  EXPECT_EQ(image_.is64(), QUORVANE_EXE_IS64 != 0);
  EXPECT_EQ(Names(RT_MANIFEST), std::vector<WORD>{CREATEPROCESS_MANIFEST_RESOURCE_ID});
  const std::string_view manifest = Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
  EXPECT_EQ(Joined(ManifestFaults(manifest, "asInvoker")), "");
  EXPECT_EQ(manifest, UserSourceManifest());
  ASSERT_FALSE(Names(RT_GROUP_ICON).empty());
  EXPECT_EQ(Names(RT_GROUP_ICON)[0], 1);
  ExpectVersionInformation();
  const std::string_view version = Resource(RT_VERSION, 1);
  EXPECT_NE(version.find(Utf16Bytes("quorvane-user.exe")), std::string_view::npos);
  Load(QUORVANE_EXE);
  EXPECT_EQ(Resource(RT_VERSION, 1).find(Utf16Bytes("quorvane-user")), std::string_view::npos);
}

// The same reading finds nothing in a program built without resources:
// the checks above are not satisfied by any PE file at all.
TEST_F(BuiltExeTest, ConformanceProgramHasNoManifest) {
  Load(CONFORMANCE_EXE);
  EXPECT_TRUE(Names(RT_MANIFEST).empty());
  EXPECT_TRUE(Names(RT_GROUP_ICON).empty());
  EXPECT_EQ(Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID), std::string_view());
}

}  // namespace
