/*
 * Builds the report of a check as one HTML page in a string, with its styles and pictures inside
 * it. RenderPage joins the head, the summary and a section per language; each of those holds a
 * section per edition, which draws either the game's entry or a note that nothing is shown. The
 * helpers share no state and return finished markup, which their callers nest. Plain text must be
 * escaped exactly once on the way: Text does it, while Element takes its content as markup.
 */
#include "tools/gdfpack/check/html_page.h"

#include <algorithm>
#include <cstdint>

namespace gdfpack {

namespace {

// Nothing may be fetched but images inlined as data: URIs; no script runs.
constexpr const char kPolicy[] =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; base-uri 'none'; "
    "form-action 'none'";

// The class names here are the ones the functions below write, so a rename has to be made in both
// places. Box art is fitted with "contain", so a picture that is not square keeps its proportions
// and gets margins.
constexpr const char kStyle[] = R"(
* { box-sizing: border-box; overflow-wrap: anywhere; }
body { font-family: "Segoe UI", "DejaVu Sans", sans-serif; font-size: 14px; margin: 16px;
       background: #eef1f5; color: #1b1b1b; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 8px; border-bottom: 2px solid #5b7fa6; }
h3 { font-size: 15px; margin: 0 0 6px; color: #24466e; }
.summary, .problems { max-width: 1200px; }
.problems li { color: #8a1b1b; }
.edition { display: flex; flex-wrap: wrap; gap: 12px; align-items: flex-start; margin: 12px 0; }
.window { background: #fdfdfd; border: 1px solid #7f9db9; border-radius: 4px; padding: 12px;
          max-width: 100%; }
.entry { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
.tile { width: 272px; padding: 8px; border: 1px solid #cddbea; border-radius: 3px;
        background: #e8f0f8; text-align: center; }
.art { display: block; width: 256px; height: 256px; object-fit: contain; }
.noart { width: 256px; height: 256px; display: flex; align-items: center; justify-content: center;
         border: 1px dashed #8aa0b8; color: #51657a; padding: 12px; }
.name { margin-top: 6px; font-weight: 600; }
.details { width: 300px; }
.details h4 { font-size: 18px; margin: 0 0 6px; }
.details dl { display: grid; grid-template-columns: max-content 1fr; gap: 3px 10px; margin: 8px 0; }
.details dt { color: #51657a; }
.details dd { margin: 0; }
.menu { width: 240px; border: 1px solid #979797; background: #f5f5f5; box-shadow: 2px 2px 3px #aaa;
        padding: 3px 0; }
.menu ul { list-style: none; margin: 0; padding: 0; }
.menu li { padding: 3px 10px 3px 24px; }
.menu li.primary { font-weight: 700; }
.menu li.separator { border-top: 1px solid #c9c9c9; margin: 3px 0; padding: 0; }
.menu .runs { display: block; font-size: 11px; font-weight: 400; color: #5d5d5d; }
.source { font-size: 12px; color: #51657a; margin: 6px 0 0; max-width: 240px; }
.nothing { width: 420px; }
.warnings { width: 330px; background: #fff4ce; border-left: 4px solid #c98a00; padding: 8px 10px; }
.warnings h4, .nothing h4 { margin: 0 0 4px; font-size: 14px; }
.warnings ul, .nothing ul { margin: 0; padding-left: 18px; }
.outcome { font-size: 12px; color: #51657a; margin: 0 0 8px; }
)";

// Writes attributes and inner as they are, so that elements can be nested. A caller with plain
// text must escape it first or use Text.
std::string Element(const char* tag, const std::string& attributes, const std::string& inner) {
  return std::string("<") + tag + (attributes.empty() ? "" : " " + attributes) + ">" + inner +
         "</" + tag + ">";
}

// For plain text only: markup passed in here would show its tags on the page, and text escaped
// before would show "&amp;" where "&" was meant.
std::string Text(const char* tag, const std::string& text, const std::string& attributes = "") {
  return Element(tag, attributes, EscapeHtml(text));
}

// An empty list would still give an empty ul, so the callers test for that before they write a
// heading above it.
std::string List(const std::vector<std::string>& items) {
  std::string inner;
  for (const std::string& item : items) inner += Text("li", item);
  return Element("ul", "", inner);
}

// An empty result means that the image cannot be embedded. The views point at string literals, so
// they stay valid after the return.
std::string_view MediaType(images::ImageFormat format) {
  switch (format) {
    case images::ImageFormat::kPng:
      return "image/png";
    case images::ImageFormat::kGif:
      return "image/gif";
    case images::ImageFormat::kJpeg:
    // Exif box art is a JPEG to a browser.
    case images::ImageFormat::kJpegExif:
      return "image/jpeg";
    case images::ImageFormat::kBmp:
      return "image/bmp";
    case images::ImageFormat::kTiff:
    case images::ImageFormat::kNone:
      break;
  }
  return "";  // a browser draws no TIFF
}

std::string NoArt(const std::string& why) { return Text("div", why, "class=\"noart\""); }

std::string BoxArt(const LanguageEntry& entry) {
  if (!entry.hasThumbnail) return NoArt("no box art");
  const std::string_view type = MediaType(entry.image.format);
  // Has to come before the test for an empty media type, which is empty for this format as well;
  // otherwise the art would be described as TIFF.
  if (entry.image.format == images::ImageFormat::kNone)
    return NoArt("box art in no format Windows takes");
  if (type.empty()) {
    return NoArt("TIFF box art, which Windows draws here and a browser does not");
  }
  // Neither the media type nor Base64 digits contain a quote or an angle bracket, so the image
  // bytes can go into the attribute without escaping. The page's policy allows images from data:
  // URIs.
  return "<img class=\"art\" width=\"256\" height=\"256\" alt=\"box art\" src=\"data:" +
         std::string(type) + ";base64," + Base64(entry.thumbnail) + "\">";
}

std::string Tile(const LanguageEntry& entry) {
  return Element("div", "class=\"tile\"",
                 BoxArt(entry) + Text("div", entry.metadata.name, "class=\"name\""));
}

// Puts the comma before an item once something has been written: "a" and "b" give "a, b", one item
// gives no comma, and an empty list gives an empty string, which makes Row drop its row.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

std::string Links(const std::vector<GdfLink>& links) {
  std::vector<std::string> names;
  for (const GdfLink& link : links) {
    // The address is shown as text in parentheses, not as a clickable link. Row escapes the joined
    // result later, so nothing is escaped here.
    names.push_back(link.name + (link.hasUri ? " (" + link.uri + ")" : ""));
  }
  return Joined(names);
}

std::string Ratings(const std::vector<GdfRating>& ratings) {
  std::vector<std::string> items;
  for (const GdfRating& rating : ratings) {
    // Reads as the rating's ID, its system's ID in parentheses, then the descriptors after a colon
    // if there are any.
    std::string item = rating.ratingId + " (" + rating.ratingSystemId + ")";
    if (!rating.descriptors.empty()) item += ": " + Joined(rating.descriptors);
    items.push_back(item);
  }
  return Joined(items);
}

// A row of the details, when the GDF gives its value.
std::string Row(const char* label, const std::string& value) {
  // Drops the label together with the value, so the two-column grid of the list stays in step.
  if (value.empty()) return "";
  return Text("dt", label) + Text("dd", value);
}

std::string Details(const GdfMetadata& metadata, bool showRating) {
  // The parentheses around the conditional are needed: "+" binds tighter than "?:", so without
  // them the other rows would belong to the else branch and vanish whenever the rating is shown.
  const std::string rows =
      (showRating ? Row("Rating", Ratings(metadata.ratings)) : "") +
      Row("Developer", Links(metadata.developers)) + Row("Publisher", Links(metadata.publishers)) +
      Row("Genre", Joined(metadata.genres)) + Row("Release date", metadata.releaseDate) +
      Row("Version", metadata.version);
  return Element(
      "div", "class=\"details\"",
      Text("h4", metadata.name) + Text("p", metadata.description) + Element("dl", "", rows));
}

std::string MenuItems(const std::vector<PageTask>& tasks) {
  std::string items;
  for (const PageTask& task : tasks) {
    // Element does not escape its content, and here that content includes a span, so the task's
    // name is escaped on its own.
    items += Element("li", task.primary ? "class=\"primary\"" : "",
                     EscapeHtml(task.name) + Text("span", task.runs, "class=\"runs\""));
  }
  return items;
}

std::string Menu(const PageEdition& edition) {
  std::string items = MenuItems(edition.playTasks);
  // A separator only between two groups that both have tasks, never at the top or bottom of the
  // menu.
  if (!edition.playTasks.empty() && !edition.supportTasks.empty()) {
    items += "<li class=\"separator\"></li>";
  }
  items += MenuItems(edition.supportTasks);
  // Only an edition with neither play nor support tasks leaves this empty.
  if (items.empty()) items = Text("li", "(no tasks)");
  return Element("div", "",
                 Element("div", "class=\"menu\"", Element("ul", "", items)) +
                     Text("p", edition.menuSource, "class=\"source\""));
}

std::string Shown(const LanguageEntry& gdf, const PageEdition& edition) {
  return Element("div", "class=\"entry\"",
                 Tile(gdf) + Details(gdf.metadata, edition.showRating) + Menu(edition));
}

std::string NothingShown(const PageEdition& edition) {
  std::string inner = Text("h4", edition.nothingShown);
  // The heading about what was left appears only when there is something to list.
  if (!edition.leftInstead.empty()) {
    inner += Text("p", "What the tool left instead:") + List(edition.leftInstead);
  }
  return Element("div", "class=\"nothing\"", inner);
}

// No warnings give no box at all, so the window stands alone in its section.
std::string Warnings(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return "";
  return Element("aside", "class=\"warnings\"", Text("h4", "Warnings") + List(warnings));
}

std::string EditionSection(const PageLanguage& language, const PageEdition& edition) {
  // Both conditions are needed: the GDF is dereferenced below only when this is true, and a
  // language without one gets the note that nothing is shown, whatever the edition says.
  const bool shown = edition.shown && language.gdf;
  const std::string window =
      Element("div", "class=\"window\"",
              Text("h3", edition.title) + Text("p", edition.outcome, "class=\"outcome\"") +
                  (shown ? Shown(*language.gdf, edition) : NothingShown(edition)));
  // The warnings go beside the window and not in it, since they are remarks about the game's entry
  // and no part of what a player sees.
  return Element("section", "class=\"edition\"", window + Warnings(edition.warnings));
}

std::string LanguageSection(const PageLanguage& language) {
  std::string inner = Text("h2", language.heading);
  for (const PageEdition& edition : language.editions) inner += EditionSection(language, edition);
  return Element("section", "class=\"language\"", inner);
}

std::string Head(const PageContent& content) {
  // The policy stands ahead of the style and the body because a policy in a meta element governs
  // only what comes after it. It contains single quotes but no double ones, so it fits the
  // attribute unescaped.
  return "<head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
         std::string(kPolicy) + "\">" + Text("title", "gdfpack check: " + content.file) +
         "<style>" + kStyle + "</style></head>";
}

std::string Top(const PageContent& content) {
  std::string top = Text("h1", "gdfpack check: " + content.file) +
                    Text("p", content.summary, "class=\"summary\"") +
                    Text("p", content.signature, "class=\"summary\"");
  if (content.problems.empty()) {
    top += Text("p", "Problems: none: every task is made as written.", "class=\"summary\"");
  } else {
    top += Element("div", "class=\"problems\"", Text("p", "Problems:") + List(content.problems));
  }
  return top;
}

}  // namespace

// Looks at each character of the input once, so the "&" of an added entity is not escaped again:
// "a<b" becomes "a&lt;b". Both kinds of quote are covered, so the result also fits into an
// attribute value. Bytes of multi-byte UTF-8 characters match none of the cases and pass
// unchanged.
std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  // Four digits for each group of three bytes, counting a started one: 4 bytes give (4 + 2) / 3 *
  // 4 = 8.
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // The first byte ends up in bits 16 to 23, and bytes past the end count as zero. Without the
      // cast, a byte from 0x80 up could be sign-extended where char is signed and overwrite the
      // bytes before it.
      group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // A group of count bytes needs count + 1 digits, and the rest is padding. The single byte
      // "M" (0x4D) makes the group 0x4D0000, whose first digits are 19 and 16, so the result is
      // "TQ==".
      encoded += i <= count ? kDigits[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
  }
  return encoded;
}

// Languages and their editions appear in the order the caller gives them. With no languages the
// page still has its head and summary.
std::string RenderPage(const PageContent& content) {
  std::string body = Top(content);
  for (const PageLanguage& language : content.languages) body += LanguageSection(language);
  return "<!DOCTYPE html>\n<html lang=\"en\">" + Head(content) + "<body>" + body +
         "</body></html>\n";
}

}  // namespace gdfpack
