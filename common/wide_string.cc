#include "common/wide_string.h"

namespace {

// Checks a destination and its size.  A size above the limit still names a
// buffer of at least one unit, so it is left empty; a size of 0 names none.
bool ValidDestination(WCHAR* destination, std::size_t destinationSize) {
  if (!destination || destinationSize == 0) return false;
  if (destinationSize > kMaxBoundedSize) {
    destination[0] = 0;
    return false;
  }
  return true;
}

// Writes units into a destination of a valid size, keeping the first
// size - 1 of them and the terminator after what was written.
class BoundedWriter {
 public:
  BoundedWriter(WCHAR* destination, std::size_t size, std::size_t start = 0)
      : destination_(destination), size_(size), used_(start) {}

  void Put(WCHAR unit) {
    if (used_ + 1 < size_) {
      destination_[used_++] = unit;
    } else {
      cut_ = true;
    }
  }
  void PutText(const WCHAR* text) {
    for (; *text && !cut_; ++text) Put(*text);
  }
  void PutNumber(std::int32_t value) {
    // Work on the magnitude as unsigned so that the most negative value is
    // written without overflow.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
      Put(W('-'));
      magnitude = 0u - magnitude;
    }
    WCHAR digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<WCHAR>(W('0') + magnitude % 10u);
      magnitude /= 10u;
    } while (magnitude != 0);
    while (count > 0) Put(digits[--count]);
  }

  HRESULT Finish() {
    destination_[used_] = 0;
    return cut_ ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
  }

 private:
  WCHAR* destination_;
  std::size_t size_;
  std::size_t used_;
  bool cut_ = false;
};

// Checks that the conversions of `format` and the arguments match one for
// one, before anything is written.
bool FormatMatches(const WCHAR* format, std::initializer_list<FormatArgument> arguments) {
  const FormatArgument* next = arguments.begin();
  for (const WCHAR* p = format; *p; ++p) {
    if (*p != W('%')) continue;
    ++p;
    if (*p == W('%')) continue;
    bool wantText;
    if (*p == W('s')) {
      wantText = true;
    } else if (*p == W('d')) {
      wantText = false;
    } else {
      return false;  // an unknown conversion, or a lone "%" at the end
    }
    if (next == arguments.end() || next->isText != wantText) return false;
    ++next;
  }
  return next == arguments.end();
}

}  // namespace

HRESULT BoundedCopy(WCHAR* destination, std::size_t destinationSize, const WCHAR* source) {
  if (!ValidDestination(destination, destinationSize)) return E_INVALIDARG;
  if (!source) {
    destination[0] = 0;
    return E_INVALIDARG;
  }
  BoundedWriter writer(destination, destinationSize);
  writer.PutText(source);
  return writer.Finish();
}

HRESULT BoundedLength(const WCHAR* text, std::size_t bound, std::size_t* length) {
  if (length) *length = 0;
  if (!text || bound == 0 || bound > kMaxBoundedSize) return E_INVALIDARG;
  for (std::size_t i = 0; i < bound; ++i) {
    if (text[i] == 0) {
      if (length) *length = i;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT BoundedAppend(WCHAR* destination, std::size_t destinationSize, const WCHAR* source) {
  // An append keeps the text it was given when it cannot act: a bad size or
  // a missing source leaves the destination as it was.
  if (!destination || !source || destinationSize == 0 || destinationSize > kMaxBoundedSize) {
    return E_INVALIDARG;
  }
  std::size_t used = 0;
  if (FAILED(BoundedLength(destination, destinationSize, &used))) return E_INVALIDARG;
  BoundedWriter writer(destination, destinationSize, used);
  writer.PutText(source);
  return writer.Finish();
}

HRESULT BoundedPrintList(WCHAR* destination, std::size_t destinationSize, const WCHAR* format,
                         std::initializer_list<FormatArgument> arguments) {
  if (!ValidDestination(destination, destinationSize)) return E_INVALIDARG;
  if (!format || !FormatMatches(format, arguments)) {
    destination[0] = 0;
    return E_INVALIDARG;
  }
  static const WCHAR kNullText[] = W("(null)");
  BoundedWriter writer(destination, destinationSize);
  const FormatArgument* next = arguments.begin();
  for (const WCHAR* p = format; *p; ++p) {
    if (*p != W('%')) {
      writer.Put(*p);
      continue;
    }
    ++p;
    if (*p == W('%')) {
      writer.Put(W('%'));
    } else if (*p == W('s')) {
      writer.PutText(next->text ? next->text : kNullText);
      ++next;
    } else {
      writer.PutNumber(next->number);
      ++next;
    }
  }
  return writer.Finish();
}
