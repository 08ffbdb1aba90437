/*
 * Exercises movable global memory and the streams laid over it through the Win32 calls, using live
 * counts and injected faults from the test controls. The stream tests get their input from
 * StreamOver, which hands back both the stream and the block under it. Counts are compared with a
 * value taken earlier in the same test, so blocks left over from elsewhere do not matter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32.h"
#include "standin/testing/test_controls.h"

namespace {

TEST(GlobalMemory, MovableBlockLocksAndFrees) {
  long before = standin::LiveGlobalBlockCount();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 5u);
  void* first = GlobalLock(block);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, block);  // a movable block's handle is not its address
  EXPECT_EQ(GlobalLock(block), first);
  EXPECT_TRUE(GlobalUnlock(block));   // still locked once
  EXPECT_FALSE(GlobalUnlock(block));  // now unlocked
  // GlobalUnlock returns FALSE both for a failure and for a lock count that reaches zero; only the
  // last error tells them apart.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(standin::LiveGlobalBlockCount(), before + 1);
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(standin::LiveGlobalBlockCount(), before);
  EXPECT_EQ(GlobalFree(block), block);  // a freed handle is refused

  // A block of 0 bytes exists but cannot be locked.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  GlobalFree(empty);

  standin::InjectOutOfMemory("GlobalAlloc");
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 5), nullptr);
  standin::ClearFaults();
}

// The block holds strlen bytes without a terminator, so a stream over "abcdef" ends after 6. With
// deleteOnRelease false the caller must free the block itself, after releasing the stream.
IStream* StreamOver(const char* text, bool deleteOnRelease, HGLOBAL* block) {
  std::size_t size = std::strlen(text);
  *block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(*block), text, size);
  GlobalUnlock(*block);
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(*block, deleteOnRelease ? TRUE : FALSE, &stream), S_OK);
  return stream;
}

TEST(GlobalStream, ReadsSeeksAndWritesTheBlock) {
  HGLOBAL block;
  IStream* stream = StreamOver("abcdef", false, &block);
  ASSERT_NE(stream, nullptr);
  char buffer[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);  // short read at the end
  EXPECT_EQ(read, 2u);

  LARGE_INTEGER move;
  move.QuadPart = -2;
  ULARGE_INTEGER position;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 4u);
  // From position 4 this would land at -6, before the start. The refused seek must leave the
  // position at 4, where the write below begins.
  move.QuadPart = -10;
  EXPECT_NE(stream->Seek(move, STREAM_SEEK_CUR, &position), S_OK);

  ULONG written = 0;
  // Three bytes from position 4 replace "ef" and end at 7, one past the old size of 6.
  EXPECT_EQ(stream->Write("XYZ", 3, &written), S_OK);  // grows the block
  EXPECT_EQ(GlobalSize(block), 7u);
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(block)), 7), "abcdXYZ");
  GlobalUnlock(block);

  // Without delete-on-release the block outlives the stream.
  long blocks = standin::LiveGlobalBlockCount();
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_EQ(standin::LiveGlobalBlockCount(), blocks);
  GlobalFree(block);
}

TEST(GlobalStream, DeleteOnReleaseFreesTheBlockOnce) {
  long before = standin::LiveGlobalBlockCount();
  long objects = standin::LiveObjectCount();
  HGLOBAL block;
  IStream* stream = StreamOver("xml", true, &block);
  ASSERT_NE(stream, nullptr);
  // With two references, the first Release must leave the block alone and the second must free it.
  stream->AddRef();
  stream->Release();
  EXPECT_EQ(standin::LiveGlobalBlockCount(), before + 1);
  stream->Release();
  EXPECT_EQ(standin::LiveGlobalBlockCount(), before);
  EXPECT_EQ(standin::LiveObjectCount(), objects);

  // A non-null start value shows that the call itself cleared the pointer.
  IStream* none = reinterpret_cast<IStream*>(1);
  standin::InjectNoInterface("CreateStreamOnHGlobal");
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &none), S_OK);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
  standin::ClearFaults();
}

}  // namespace
