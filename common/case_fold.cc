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
    {0x0100, 0x012F, true},  {0x0132, 0x0137, true},  {0x0139, 0x0148, false},
    {0x014A, 0x0177, true},  {0x0179, 0x017E, false}, {0x0370, 0x0373, true},
    {0x0376, 0x0377, true},  {0x03D8, 0x03EF, true},  {0x03F7, 0x03F8, false},
    {0x03FA, 0x03FB, true},  {0x0460, 0x0481, true},  {0x048A, 0x04BF, true},
    {0x04C1, 0x04CE, false}, {0x04D0, 0x04FF, true},  {0x0500, 0x052F, true},
};

// Small letters whose capital lies elsewhere.
struct SingleMapping {
  unsigned small;
  unsigned capital;
};

constexpr SingleMapping kSingleMappings[] = {
    {0x00B5, 0x039C}, {0x00FF, 0x0178}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x037B, 0x03FD},
    {0x037C, 0x03FE}, {0x037D, 0x03FF}, {0x03AC, 0x0386}, {0x03AD, 0x0388}, {0x03AE, 0x0389},
    {0x03AF, 0x038A}, {0x03C2, 0x03A3}, {0x03CC, 0x038C}, {0x03CD, 0x038E}, {0x03CE, 0x038F},
    {0x03D0, 0x0392}, {0x03D1, 0x0398}, {0x03D5, 0x03A6}, {0x03D6, 0x03A0}, {0x03D7, 0x03CF},
    {0x03F0, 0x039A}, {0x03F1, 0x03A1}, {0x03F2, 0x03F9}, {0x03F3, 0x037F}, {0x03F5, 0x0395},
    {0x04CF, 0x04C0},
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
