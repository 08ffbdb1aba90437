/*
 * Builds a page from hostile text and searches the string RenderPage returns for what must and
 * must not be in it. HostileEntry makes a language entry whose texts carry markup; Content wraps
 * it in one language with an edition that shows the game and one that does not. The content keeps
 * only a pointer to the entry, so each test holds the entry in a local that outlives the
 * rendering. EscapeHtml and Base64 are also tested alone.
 */
#include "tools/gdfpack/check/html_page.h"
#include "tests/testing/image_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace gdfpack {
namespace {

TEST(HtmlPage, EscapesEveryCharacterHtmlGivesMeaningTo) {
  // The ampersand must not be replaced after the others: "&lt;" would then become "&amp;lt;".
  EXPECT_EQ(EscapeHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(EscapeHtml("Ostr\u00FD"), "Ostr\u00FD");
  EXPECT_EQ(EscapeHtml(""), "");
}

TEST(HtmlPage, Base64AsDataUrisTakeIt) {
  // The lengths cover each padding: one byte left over ends in "==", two in "=", none in nothing.
  // The last case takes the explicit length 3 because its first byte is zero, where a C string
  // would end; 00 FF FE splits into 0, 15, 63 and 62, which are A, P, / and +.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [bytes, encoded] : cases) EXPECT_EQ(Base64(bytes), encoded) << encoded;
}

// A language entry whose every text is hostile.
LanguageEntry HostileEntry() {
  LanguageEntry entry;
  entry.readable = true;
  entry.metadata.name = "<script>alert('name')</script>";
  entry.metadata.description = "\"><img src=\"https://tracker.example/x.png\">";
  entry.metadata.genres = {"<b>Genre</b>"};
  entry.metadata.developers = {{"Dev & Co", true, "https://dev.example/\"onload=\""}};
  // Braces mean nothing to HTML, so these texts reach the page unchanged and can be searched for
  // literally.
  entry.metadata.ratings = {{"{SYSTEM}", "{RATING}", {"{DESCRIPTOR}"}}};
  entry.hasThumbnail = true;
  entry.thumbnail = image_fixture::PngStart(256, 256);
  entry.image = images::IdentifyImage(entry.thumbnail);
  return entry;
}

// The result points at `entry` and does not copy it: the entry must live until the page is
// rendered.
PageContent Content(const LanguageEntry& entry, bool showRating) {
  PageContent content;
  content.file = "<file>.dll";
  content.summary = "summary";
  content.signature = "Signature: none";
  PageLanguage language;
  language.heading = "A player whose Windows is in de-DE";
  language.gdf = &entry;
  PageEdition shown;
  shown.title = "Windows 7";
  shown.shown = true;
  shown.showRating = showRating;
  shown.playTasks = {{"Play", "C:\\Games\\g.exe", true}, {"<i>Editor</i>", "e.exe", false}};
  shown.supportTasks = {{"Web", "https://site.example/", false}};
  shown.menuSource = "from the GDF";
  shown.warnings = {"<warning>"};
  PageEdition nothing;
  nothing.title = "Windows XP";
  nothing.nothingShown = "Nothing is shown: Windows XP has no Games folder.";
  nothing.leftInstead = {"an upgrade entry", "6 task shortcuts: <Read me>"};
  language.editions = {shown, nothing};
  content.languages = {language};
  return content;
}

TEST(HtmlPage, EveryTextFromTheGdfIsEscapedAndNothingIsFetched) {
  const LanguageEntry entry = HostileEntry();
  const std::string page = RenderPage(Content(entry, true));
  // This covers the renderer's own markup as well as the entry's name, so the page may hold no
  // script element at all.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;name&#39;)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find("<warning>"), std::string::npos);
  EXPECT_EQ(page.find("<Read me>"), std::string::npos);
  EXPECT_EQ(page.find("<file>"), std::string::npos);
  EXPECT_NE(page.find("Dev &amp; Co (https://dev.example/&quot;onload=&quot;)"), std::string::npos);
  // No attribute names anything but an inline image: every link is text.
  const std::regex reference(R"((src|href|action|srcset|poster|data)\s*=\s*"(?!data:image/))");
  // The lookahead lets src="data:image/... pass and matches any other value. The description's own
  // src= does not match once escaped, because &quot; follows the equals sign there and not a plain
  // quote.
  EXPECT_FALSE(std::regex_search(page, reference));
  // CSS can fetch through url() too, which the attribute pattern would not see.
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "img-src data:;"),
            std::string::npos);
  // The box art inline, as it is.
  EXPECT_NE(page.find("src=\"data:image/png;base64," + Base64(entry.thumbnail) + "\""),
            std::string::npos);
}

// Both pages come from the same entry, so only the showRating flag can make the difference.
TEST(HtmlPage, TheRatingOnlyWhereWindowsShowsIt) {
  const LanguageEntry entry = HostileEntry();
  EXPECT_NE(RenderPage(Content(entry, true)).find("{RATING} ({SYSTEM}): {DESCRIPTOR}"),
            std::string::npos);
  EXPECT_EQ(RenderPage(Content(entry, false)).find("{RATING}"), std::string::npos);
}

TEST(HtmlPage, EachEditionItsEntryOrWhatTheToolLeft) {
  const LanguageEntry entry = HostileEntry();
  const std::string page = RenderPage(Content(entry, false));
  for (const char* text :
       {"<h3>Windows 7</h3>", "<li class=\"primary\">Play<span class=\"runs\">C:\\Games\\g.exe",
        "&lt;i&gt;Editor&lt;/i&gt;", "<li class=\"separator\"></li>", "<h3>Windows XP</h3>",
        "Nothing is shown: Windows XP has no Games folder.", "<li>an upgrade entry</li>",
        "<aside class=\"warnings\">"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  // The tile: the name under the box art.
  EXPECT_NE(page.find("\"><div class=\"name\">&lt;script&gt;"), std::string::npos);
}

TEST(HtmlPage, BoxArtABrowserCannotDrawIsSaidSo) {
  LanguageEntry entry = HostileEntry();
  entry.thumbnail = "II*\0";
  // Set by hand and not identified from the bytes, so the test does not depend on what
  // IdentifyImage makes of them.
  entry.image.format = images::ImageFormat::kTiff;
  std::string page = RenderPage(Content(entry, false));
  EXPECT_NE(page.find("TIFF box art, which Windows draws here and a browser does not"),
            std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // The bytes and the TIFF format stay in place: the flag alone must lead to the "no box art"
  // text.
  entry.hasThumbnail = false;
  page = RenderPage(Content(entry, false));
  EXPECT_NE(page.find(">no box art<"), std::string::npos);
}

}  // namespace
}  // namespace gdfpack
