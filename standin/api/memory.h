// Movable global memory, local memory and streams over global memory.
#pragma once

#include "standin/api/com.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

struct IStream : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG size, ULONG* written) = 0;
  // The offset is signed and passed by value. A move of 0 from STREAM_SEEK_CUR leaves the stream
  // where it is and just reports the position.
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                         ULARGE_INTEGER* newPosition) = 0;

 protected:
  ~IStream() = default;
};
using LPSTREAM = IStream*;

// {0000000C-0000-0000-C000-000000000046}
inline const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// A movable block's handle is not its address: the pointer comes from here, and each successful
// lock needs its own GlobalUnlock.
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);
// With deleteOnRelease nonzero the stream frees the memory at its last Release, so the caller must
// not pass it to GlobalFree as well.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream);

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
