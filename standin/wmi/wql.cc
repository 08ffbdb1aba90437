/*
 * Turns a query text into a class name and an optional property-equals-literal condition, in one
 * pass from left to right. ParseWql asks a Reader for the tokens in the order the grammar needs
 * them, and the Reader keeps the position that those calls share and move forward. A required
 * token that doesn't fit ends the parse with nullopt, so a half-filled query never reaches the
 * caller. Keywords are matched with ASCII case folding, independent of locale.
 */
#include "standin/wmi/wql.h"

namespace standin {
namespace {

bool IsSpace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' ||
         unit == u'\f';
}

bool IsLetter(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || unit == u'_';
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

char16_t AsciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
}

// upperKeyword has to be in capitals already, since only word is folded: a keyword given as
// u"from" would match nothing.
bool SameWord(std::u16string_view word, std::u16string_view upperKeyword) {
  if (word.size() != upperKeyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (AsciiUpper(word[i]) != upperKeyword[i]) return false;
  }
  return true;
}

bool IsKeyword(std::u16string_view word) {
  return SameWord(word, u"SELECT") || SameWord(word, u"FROM") || SameWord(word, u"WHERE");
}

// Reads the query token by token; every Take* skips the whitespace in front.
class Reader {
 public:
  explicit Reader(std::u16string_view text) : text_(text) {}

  // A name: a letter or underscore, then letters, digits and underscores.
  std::optional<std::u16string_view> TakeName() {
    SkipSpace();
    if (at_ >= text_.size() || !IsLetter(text_[at_])) return std::nullopt;
    // The name runs as far as it can, so SELECTFROM is one name and matches no keyword, while
    // SELECT*FROM splits at the star.
    std::size_t start = at_;
    while (at_ < text_.size() && (IsLetter(text_[at_]) || IsDigit(text_[at_]))) ++at_;
    return text_.substr(start, at_ - start);
  }

  bool TakeKeyword(std::u16string_view upperKeyword) {
    std::size_t start = at_;
    auto name = TakeName();
    if (name && SameWord(*name, upperKeyword)) return true;
    // Undoes the read so that the rejected word is still there for the next step. In FROM GAME
    // extra, the failed WHERE test must leave extra for AtEnd to find, or the query would pass.
    at_ = start;
    return false;
  }

  // A name that is not one of the query's keywords.
  std::optional<std::u16string> TakeIdentifier() {
    auto name = TakeName();
    if (!name || IsKeyword(*name)) return std::nullopt;
    return std::u16string(*name);
  }

  bool TakeSymbol(char16_t symbol) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != symbol) return false;
    ++at_;
    return true;
  }

  // A string in double or single quotes, with its escapes resolved.
  std::optional<std::u16string> TakeLiteral() {
    SkipSpace();
    if (at_ >= text_.size() || (text_[at_] != u'"' && text_[at_] != u'\'')) return std::nullopt;
    const char16_t quote = text_[at_++];
    std::u16string value;
    while (at_ < text_.size()) {
      char16_t unit = text_[at_++];
      if (unit == quote) return value;
      if (unit == u'\\') {
        if (at_ >= text_.size()) break;  // nothing left to escape
        // The escaped unit skips the quote test above, so \" adds a quote instead of ending the
        // literal.
        unit = text_[at_++];
      }
      value += unit;
    }
    return std::nullopt;  // no closing quote
  }

  bool AtEnd() {
    SkipSpace();
    return at_ == text_.size();
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
  }

  // Not owned: the text must outlive the Reader.
  std::u16string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<WqlQuery> ParseWql(std::u16string_view text) {
  Reader reader(text);
  if (!reader.TakeKeyword(u"SELECT") || !reader.TakeSymbol(u'*') || !reader.TakeKeyword(u"FROM")) {
    return std::nullopt;
  }
  WqlQuery query;
  auto className = reader.TakeIdentifier();
  if (!className) return std::nullopt;
  query.className = std::move(*className);
  if (reader.TakeKeyword(u"WHERE")) {
    auto property = reader.TakeIdentifier();
    if (!property || !reader.TakeSymbol(u'=')) return std::nullopt;
    auto literal = reader.TakeLiteral();
    if (!literal) return std::nullopt;
    query.where = WqlCondition{std::move(*property), std::move(*literal)};
  }
  if (!reader.AtEnd()) return std::nullopt;
  return query;
}

}  // namespace standin
