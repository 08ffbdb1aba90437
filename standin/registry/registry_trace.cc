/*
 * Turns the result code, key handle and access mask of a registry call into the text its trace
 * line shows. RegistryCall asks for the result's text only while tracing is on.
 */
#include "standin/registry/registry_trace.h"

#include "standin/registry/registry_handles.h"

namespace standin {

std::string ResultText(LONG result) {
  struct Named {
    LONG code;
    const char* name;
  };
  static const Named kNames[] = {
      {ERROR_SUCCESS, "ERROR_SUCCESS"},
      {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
      {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED"},
      {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE"},
      {ERROR_OUTOFMEMORY, "ERROR_OUTOFMEMORY"},
      {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY"},
      {ERROR_GEN_FAILURE, "ERROR_GEN_FAILURE"},
      {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER"},
      {ERROR_BAD_PATHNAME, "ERROR_BAD_PATHNAME"},
      {ERROR_MORE_DATA, "ERROR_MORE_DATA"},
      {ERROR_NO_MORE_ITEMS, "ERROR_NO_MORE_ITEMS"},
      {ERROR_NOACCESS, "ERROR_NOACCESS"},
      {ERROR_KEY_DELETED, "ERROR_KEY_DELETED"},
  };
  for (const Named& named : kNames) {
    if (named.code == result) return std::to_string(result) + " " + named.name;
  }
  // A code missing from the table shows as its number alone, so an unlisted result can still be
  // told apart.
  return std::to_string(result);
}

std::string KeyText(HKEY key) {
  // A key that does not resolve still gets text, so a call on a bad handle can be traced.
  if (HandlePointer handle = ResolveKey(key)) return HandlePath(*handle);
  return "invalid " + TracePointer(key);
}

std::string AccessText(REGSAM access) { return TraceHex(access); }

}  // namespace standin
