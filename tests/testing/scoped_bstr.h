// A BSTR for the life of a scope, freed on every path, also when a test's
// call stops with an exception.  A null text gives a null BSTR.
#pragma once

#include "platform/win32.h"

namespace testing_support {

class Bstr {
 public:
  explicit Bstr(const WCHAR* text) : text_(text ? SysAllocString(text) : nullptr) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(text_); }
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

}  // namespace testing_support
