#include "common/case_fold.h"

namespace {

// Capital and small letters at consecutive code points, the capital at the
// even or at the odd one.
struct PairedRange {
  unsigned first;
  unsigned last;
  bool capitalEven;
};

constexpr PairedRange kPairedRanges[] = {
    {0x0100, 0x012F, true},   // Ā ā ... Į į
    {0x0132, 0x0137, true},   // Ĳ ĳ ... Ķ ķ
    {0x0139, 0x0148, false},  // Ĺ ĺ ... Ň ň
    {0x014A, 0x0177, true},   // Ŋ ŋ ... Ŷ ŷ
    {0x0179, 0x017E, false},  // Ź ź ... Ž ž
    {0x0370, 0x0373, true},   // Ͱ ͱ Ͳ ͳ
    {0x0376, 0x0377, true},   // Ͷ ͷ
    {0x03D8, 0x03EF, true},   // Ϙ ϙ ... Ϯ ϯ
    {0x03F7, 0x03F8, false},  // Ϸ ϸ
    {0x03FA, 0x03FB, true},   // Ϻ ϻ
    {0x0460, 0x0481, true},   // Ѡ ѡ ... Ҁ ҁ
    {0x048A, 0x04BF, true},   // Ҋ ҋ ... Ҿ ҿ
    {0x04C1, 0x04CE, false},  // Ӂ ӂ ... Ӎ ӎ
    {0x04D0, 0x04FF, true},   // Ӑ ӑ ... Ӿ ӿ
    {0x0500, 0x052F, true},   // Ԁ ԁ ... Ԯ ԯ
};

// Small letters whose capital lies elsewhere.
struct SingleMapping {
  unsigned small;
  unsigned capital;
};

constexpr SingleMapping kSingleMappings[] = {
    {0x00B5, 0x039C},  // µ -> Μ
    {0x00FF, 0x0178},  // ÿ -> Ÿ
    {0x0131, 0x0049},  // ı -> I
    {0x017F, 0x0053},  // ſ -> S
    {0x037B, 0x03FD},  // ͻ -> Ͻ
    {0x037C, 0x03FE},  // ͼ -> Ͼ
    {0x037D, 0x03FF},  // ͽ -> Ͽ
    {0x03AC, 0x0386},  // ά -> Ά
    {0x03AD, 0x0388},  // έ -> Έ
    {0x03AE, 0x0389},  // ή -> Ή
    {0x03AF, 0x038A},  // ί -> Ί
    {0x03C2, 0x03A3},  // ς -> Σ
    {0x03CC, 0x038C},  // ό -> Ό
    {0x03CD, 0x038E},  // ύ -> Ύ
    {0x03CE, 0x038F},  // ώ -> Ώ
    {0x03D0, 0x0392},  // ϐ -> Β
    {0x03D1, 0x0398},  // ϑ -> Θ
    {0x03D5, 0x03A6},  // ϕ -> Φ
    {0x03D6, 0x03A0},  // ϖ -> Π
    {0x03D7, 0x03CF},  // ϗ -> Ϗ
    {0x03F0, 0x039A},  // ϰ -> Κ
    {0x03F1, 0x03A1},  // ϱ -> Ρ
    {0x03F2, 0x03F9},  // ϲ -> Ϲ
    {0x03F3, 0x037F},  // ϳ -> Ϳ
    {0x03F5, 0x0395},  // ϵ -> Ε
    {0x04CF, 0x04C0},  // ӏ -> Ӏ
};

}  // namespace

WCHAR FoldCaseUnit(WCHAR unit) {
  const unsigned u = static_cast<unsigned>(unit);
  if (u < 0x80) return u >= 'a' && u <= 'z' ? static_cast<WCHAR>(u - 0x20) : unit;
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<WCHAR>(u - 0x20);
  if (u >= 0x03B1 && u <= 0x03CB && u != 0x03C2) return static_cast<WCHAR>(u - 0x20);
  if (u >= 0x0430 && u <= 0x044F) return static_cast<WCHAR>(u - 0x20);
  if (u >= 0x0450 && u <= 0x045F) return static_cast<WCHAR>(u - 0x50);
  for (const PairedRange& range : kPairedRanges) {
    if (u < range.first || u > range.last) continue;
    const bool even = u % 2 == 0;
    return even == range.capitalEven ? unit : static_cast<WCHAR>(u - 1);
  }
  for (const SingleMapping& mapping : kSingleMappings) {
    if (mapping.small == u) return static_cast<WCHAR>(mapping.capital);
  }
  return unit;
}
