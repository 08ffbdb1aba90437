// Reference counting shared by every COM object the stand-in hands out.
// Each live object is counted so that tests can assert that nothing leaked.
#pragma once

#include <atomic>

#include "platform/win32.h"

namespace standin {

class ComObjectBase {
 public:
  ComObjectBase();
  ComObjectBase(const ComObjectBase&) = delete;
  ComObjectBase& operator=(const ComObjectBase&) = delete;
  virtual ~ComObjectBase();

 protected:
  ULONG AddRefImpl();
  ULONG ReleaseImpl();  // deletes the object when the last reference goes

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace standin

// Gives a class that derives from one or more interfaces and ComObjectBase its
// AddRef and Release; the class writes QueryInterface itself.
#define STANDIN_REFERENCE_COUNTING                                   \
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); } \
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }
