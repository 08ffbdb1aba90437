#include "standin/shell/lnk_file.h"

#include <algorithm>
#include <cstdint>

namespace standin {
namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags.
constexpr std::uint32_t kHasLinkTargetIdList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasRelativePath = 0x08;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;

// LinkInfoFlags.
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;

constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;         // without Unicode offsets
constexpr std::uint32_t kLinkInfoUnicodeHeaderSize = 0x24;  // with them
constexpr std::uint32_t kVolumeIdHeaderSize = 0x10;
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kShowNormal = 1;
constexpr std::size_t kMaxCountedString = 0xFFFF;

// Windows-1252 for the bytes 0x80 to 0x9F; the rest is Latin-1.  Bytes the
// code page leaves undefined stand for the control character of that value,
// as Windows converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t FromAnsi(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

char ToAnsi(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  for (unsigned i = 0; i < 32; ++i) {
    if (kCp1252High[i] == unit) return static_cast<char>(0x80 + i);
  }
  return '?';
}

void Put16(std::string* out, std::uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string* out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void PutZeros(std::string* out, std::size_t count) { out->append(count, '\0'); }

void PutUnicodeZ(std::string* out, std::u16string_view text) {
  for (char16_t unit : text) Put16(out, unit);
  Put16(out, 0);
}

void PutAnsiZ(std::string* out, std::u16string_view text) {
  for (char16_t unit : text) out->push_back(ToAnsi(unit));
  out->push_back('\0');
}

// LinkInfo with a fixed volume and the target as local base path, in both
// the ANSI and the Unicode form; the common path suffix is empty.
std::string LinkInfo(std::u16string_view target) {
  const std::uint32_t volumeIdOffset = kLinkInfoUnicodeHeaderSize;
  const std::uint32_t volumeIdSize = kVolumeIdHeaderSize + 1;  // an empty label
  const std::uint32_t localBasePathOffset = volumeIdOffset + volumeIdSize;
  const auto ansiLength = static_cast<std::uint32_t>(target.size() + 1);
  const std::uint32_t commonPathSuffixOffset = localBasePathOffset + ansiLength;
  const std::uint32_t localBasePathOffsetUnicode = commonPathSuffixOffset + 1;
  const auto unicodeLength = static_cast<std::uint32_t>(2 * (target.size() + 1));
  const std::uint32_t commonPathSuffixOffsetUnicode = localBasePathOffsetUnicode + unicodeLength;
  const std::uint32_t size = commonPathSuffixOffsetUnicode + 2;

  std::string info;
  Put32(&info, size);
  Put32(&info, kLinkInfoUnicodeHeaderSize);
  Put32(&info, kVolumeIdAndLocalBasePath);
  Put32(&info, volumeIdOffset);
  Put32(&info, localBasePathOffset);
  Put32(&info, 0);  // no network link
  Put32(&info, commonPathSuffixOffset);
  Put32(&info, localBasePathOffsetUnicode);
  Put32(&info, commonPathSuffixOffsetUnicode);
  // VolumeID: drive type, serial number, label offset, label.
  Put32(&info, volumeIdSize);
  Put32(&info, kDriveFixed);
  Put32(&info, 0);
  Put32(&info, kVolumeIdHeaderSize);
  info.push_back('\0');
  PutAnsiZ(&info, target);
  info.push_back('\0');  // common path suffix
  PutUnicodeZ(&info, target);
  Put16(&info, 0);  // common path suffix
  return info;
}

void PutCountedString(std::string* out, std::u16string_view text) {
  // An empty text is stored as one counted terminator, as Wine's shell link
  // writes it: readers such as lnkinfo refuse a string of no characters.
  if (text.empty()) {
    Put16(out, 1);
    Put16(out, 0);
    return;
  }
  Put16(out, static_cast<std::uint32_t>(text.size()));
  for (char16_t unit : text) Put16(out, unit);
}

bool Storable(std::u16string_view text) {
  return text.size() <= kMaxCountedString && text.find(u'\0') == std::u16string_view::npos;
}

// Bounds-checked reads of little-endian values and strings.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }

  bool Has(std::size_t at, std::size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }

  bool U16(std::size_t at, std::uint32_t* value) const {
    if (!Has(at, 2)) return false;
    *value = Byte(at) | (Byte(at + 1) << 8);
    return true;
  }

  bool U32(std::size_t at, std::uint32_t* value) const {
    std::uint32_t low = 0, high = 0;
    if (!U16(at, &low) || !U16(at + 2, &high)) return false;
    *value = low | (high << 16);
    return true;
  }

  bool Same(std::size_t at, const std::uint8_t* expected, std::size_t count) const {
    if (!Has(at, count)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (Byte(at + i) != expected[i]) return false;
    }
    return true;
  }

  // A NUL-terminated ANSI string that starts at `at` and ends before `end`.
  bool AnsiZ(std::size_t at, std::size_t end, std::u16string* text) const {
    text->clear();
    for (std::size_t i = at; i < end && i < bytes_.size(); ++i) {
      if (Byte(i) == 0) return true;
      text->push_back(FromAnsi(static_cast<unsigned char>(Byte(i))));
    }
    return false;
  }

  // A NUL-terminated UTF-16 string that starts at `at` and ends before `end`.
  bool UnicodeZ(std::size_t at, std::size_t end, std::u16string* text) const {
    text->clear();
    for (std::size_t i = at; i < end && Has(i, 2) && i + 2 <= end; i += 2) {
      std::uint32_t unit = 0;
      U16(i, &unit);
      if (unit == 0) return true;
      text->push_back(static_cast<char16_t>(unit));
    }
    return false;
  }

  bool Counted(std::size_t at, std::size_t count, bool unicode, std::u16string* text) const {
    const std::size_t width = unicode ? 2 : 1;
    if (!Has(at, count * width)) return false;
    text->clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (unicode) {
        std::uint32_t unit = 0;
        U16(at + 2 * i, &unit);
        text->push_back(static_cast<char16_t>(unit));
      } else {
        text->push_back(FromAnsi(static_cast<unsigned char>(Byte(at + i))));
      }
    }
    return true;
  }

 private:
  std::uint32_t Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

  std::string_view bytes_;
};

// A string of the LinkInfo at `base` (of `size` bytes) whose offset field
// lies at `field`; an offset of 0 means the string is absent.
bool InfoString(const Bytes& bytes, std::size_t base, std::size_t size, std::size_t field,
                bool unicode, std::u16string* text, bool* present) {
  std::uint32_t offset;
  if (!bytes.U32(base + field, &offset)) return false;
  *present = offset != 0;
  if (!*present) return true;
  if (offset >= size) return false;
  return unicode ? bytes.UnicodeZ(base + offset, base + size, text)
                 : bytes.AnsiZ(base + offset, base + size, text);
}

// The ANSI string at `ansiField`, replaced by the Unicode one at
// `unicodeField` when the header has that field and it is set.
bool InfoText(const Bytes& bytes, std::size_t base, std::size_t size, std::uint32_t headerSize,
              std::size_t ansiField, std::size_t unicodeField, std::u16string* text) {
  bool present;
  if (!InfoString(bytes, base, size, ansiField, false, text, &present)) return false;
  if (headerSize >= unicodeField + 4) {
    std::u16string wide;
    bool widePresent;
    if (!InfoString(bytes, base, size, unicodeField, true, &wide, &widePresent)) return false;
    if (widePresent) *text = wide;
  }
  return true;
}

// The network share named by a CommonNetworkRelativeLink at `at`, which
// must lie within the LinkInfo ending at `end`.
bool NetworkName(const Bytes& bytes, std::size_t at, std::size_t end, std::u16string* name) {
  std::uint32_t size, netNameOffset;
  if (!bytes.U32(at, &size) || size < 0x14 || size > end - at) return false;
  if (!bytes.U32(at + 8, &netNameOffset) || netNameOffset >= size) return false;
  if (!bytes.AnsiZ(at + netNameOffset, at + size, name)) return false;
  if (netNameOffset > 0x14) {
    std::uint32_t unicodeOffset;
    if (!bytes.U32(at + 0x14, &unicodeOffset) || unicodeOffset >= size) return false;
    if (unicodeOffset != 0 && !bytes.UnicodeZ(at + unicodeOffset, at + size, name)) return false;
  }
  return true;
}

bool ReadLinkInfo(const Bytes& bytes, std::size_t at, std::size_t* next, std::u16string* target) {
  std::uint32_t size, headerSize, flags;
  if (!bytes.U32(at, &size) || !bytes.Has(at, size)) return false;
  if (!bytes.U32(at + 4, &headerSize) || !bytes.U32(at + 8, &flags)) return false;
  if (size < kLinkInfoHeaderSize || headerSize < kLinkInfoHeaderSize || headerSize > size) {
    return false;
  }
  *next = at + size;

  std::u16string suffix;
  if (!InfoText(bytes, at, size, headerSize, 0x18, 0x20, &suffix)) return false;
  if (flags & kVolumeIdAndLocalBasePath) {
    std::u16string base;
    if (!InfoText(bytes, at, size, headerSize, 0x10, 0x1C, &base)) return false;
    *target = base + suffix;
  } else if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
    std::uint32_t offset;
    if (!bytes.U32(at + 0x14, &offset) || offset < kLinkInfoHeaderSize || offset >= size) {
      return false;
    }
    std::u16string share;
    if (!NetworkName(bytes, at + offset, at + size, &share)) return false;
    *target = suffix.empty() ? share : share + u"\\" + suffix;
  } else {
    target->clear();
  }
  return true;
}

}  // namespace

bool WriteShellLink(const ShellLinkData& link, std::string* bytes) {
  if (!Storable(link.target)) return false;
  if (link.arguments && !Storable(*link.arguments)) return false;
  if (link.workingDirectory && !Storable(*link.workingDirectory)) return false;

  std::uint32_t flags = kIsUnicode;
  if (!link.target.empty()) flags |= kHasLinkInfo;
  if (link.workingDirectory) flags |= kHasWorkingDir;
  if (link.arguments) flags |= kHasArguments;

  std::string out;
  Put32(&out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid);
  Put32(&out, flags);
  Put32(&out, 0);      // file attributes of the target: not recorded
  PutZeros(&out, 24);  // creation, access and write times: not recorded
  Put32(&out, 0);      // file size
  Put32(&out, 0);      // icon index
  Put32(&out, kShowNormal);
  Put16(&out, 0);      // hot key
  PutZeros(&out, 10);  // reserved

  if (flags & kHasLinkInfo) out += LinkInfo(link.target);
  if (link.workingDirectory) PutCountedString(&out, *link.workingDirectory);
  if (link.arguments) PutCountedString(&out, *link.arguments);
  Put32(&out, 0);  // no extra data blocks: the terminal block
  *bytes = std::move(out);
  return true;
}

bool ReadShellLink(std::string_view data, ShellLinkData* link) {
  const Bytes bytes(data);
  std::uint32_t headerSize, flags;
  if (!bytes.U32(0, &headerSize) || headerSize != kHeaderSize || !bytes.Has(0, kHeaderSize)) {
    return false;
  }
  if (!bytes.Same(4, kLinkClsid, sizeof kLinkClsid) || !bytes.U32(20, &flags)) return false;

  ShellLinkData read;
  std::size_t at = kHeaderSize;
  if (flags & kHasLinkTargetIdList) {
    std::uint32_t idListSize;
    if (!bytes.U16(at, &idListSize) || !bytes.Has(at + 2, idListSize)) return false;
    at += 2 + idListSize;
  }
  if (flags & kHasLinkInfo) {
    if (!ReadLinkInfo(bytes, at, &at, &read.target)) return false;
  }

  // The counted strings, in the order the format gives them.
  const bool unicode = (flags & kIsUnicode) != 0;
  for (std::uint32_t flag :
       {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
    if (!(flags & flag)) continue;
    std::uint32_t count;
    std::u16string text;
    if (!bytes.U16(at, &count) || !bytes.Counted(at + 2, count, unicode, &text)) return false;
    at += 2 + count * (unicode ? 2 : 1);
    // Some writers count a terminator too; the text ends there.
    text.resize(std::min(text.size(), text.find(u'\0')));
    if (flag == kHasWorkingDir) read.workingDirectory = std::move(text);
    if (flag == kHasArguments) read.arguments = std::move(text);
  }
  *link = std::move(read);
  return true;
}

}  // namespace standin
