/*
 * Turns requested rights into the mask a key handle keeps and decides which roots accept writes.
 * AsksToWrite needs a mask already passed through MapAccess: it tests concrete rights, so a bare
 * kGenericWrite would not count as a write.
 */
#include "standin/registry/registry_access.h"

#include "standin/machine/machine.h"

namespace standin {
namespace {

// Standard and generic rights as a key's access mask holds them.
constexpr DWORD kDelete = 0x00010000;
constexpr DWORD kWriteDac = 0x00040000;
constexpr DWORD kWriteOwner = 0x00080000;
constexpr DWORD kMaximumAllowed = 0x02000000;
constexpr DWORD kGenericAll = 0x10000000;
constexpr DWORD kGenericExecute = 0x20000000;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kGenericRead = 0x80000000;

// Rights that change the key or what it holds.
constexpr DWORD kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;

}  // namespace

bool AsksToWrite(DWORD access) { return (access & kWriteRights) != 0; }

bool MayWrite(RegistryRoot root) {
  return root == RegistryRoot::kCurrentUser || ReadSettings().elevated;
}

DWORD MapAccess(DWORD access, RegistryRoot root) {
  // Generic bits are replaced by concrete rights: kGenericRead with KEY_SET_VALUE becomes KEY_READ
  // with KEY_SET_VALUE.
  DWORD mapped = access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll |
                            kMaximumAllowed | KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  if (access & kGenericRead) mapped |= KEY_READ;
  if (access & kGenericWrite) mapped |= KEY_WRITE;
  if (access & kGenericExecute) mapped |= KEY_EXECUTE;
  if (access & kGenericAll) mapped |= KEY_ALL_ACCESS;
  // Where MayWrite refuses the root this shrinks to KEY_READ, so the mask asks for no write;
  // kGenericAll is not reduced that way.
  if (access & kMaximumAllowed) mapped |= MayWrite(root) ? KEY_ALL_ACCESS : KEY_READ;
  return mapped;
}

}  // namespace standin
