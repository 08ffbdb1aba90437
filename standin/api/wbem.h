// WMI on the stand-in: the locator, the services of a namespace, query
// enumerators and class objects, with the methods the system calls, and the
// proxy security call that goes with them.  The simulated machine serves the
// Games Explorer's namespace, root\cimv2\Applications\Games (standin/wmi/wmi.cc).
#pragma once

#include "standin/api/com.h"
#include "standin/api/oleauto.h"

using CIMTYPE = LONG;
using RPC_AUTH_IDENTITY_HANDLE = void*;

// Result codes.
#define WBEM_S_NO_ERROR ((HRESULT)0)
// Positive, like WBEM_S_TIMEDOUT, so both pass SUCCEEDED. A loop over Next that tests with
// SUCCEEDED alone would not stop at the end of the results.
#define WBEM_S_FALSE ((HRESULT)1)
#define WBEM_S_TIMEDOUT ((HRESULT)0x40004)
#define WBEM_E_FAILED ((HRESULT)0x80041001)
#define WBEM_E_NOT_FOUND ((HRESULT)0x80041002)
#define WBEM_E_OUT_OF_MEMORY ((HRESULT)0x80041006)
#define WBEM_E_INVALID_PARAMETER ((HRESULT)0x80041008)
#define WBEM_E_INVALID_NAMESPACE ((HRESULT)0x8004100E)
#define WBEM_E_INVALID_QUERY ((HRESULT)0x80041017)
#define WBEM_E_INVALID_QUERY_TYPE ((HRESULT)0x80041018)

// Query flags and time-outs.
#define WBEM_FLAG_RETURN_IMMEDIATELY 0x10
// The enumerator can be walked once and not reset, which spares WMI from keeping objects already
// delivered.
#define WBEM_FLAG_FORWARD_ONLY 0x20
#define WBEM_NO_WAIT ((LONG)0)
// The cast makes this -1, the signed time-out with which Next blocks until objects arrive or the
// enumeration ends.
#define WBEM_INFINITE ((LONG)0xFFFFFFFF)

// Property types and origins reported by IWbemClassObject::Get.
#define CIM_STRING 8
#define WBEM_FLAVOR_ORIGIN_LOCAL 0

// Proxy security (CoSetProxyBlanket).
#define RPC_C_AUTHN_WINNT 10
#define RPC_C_AUTHZ_NONE 0
#define RPC_C_AUTHN_LEVEL_CALL 3
#define RPC_C_IMP_LEVEL_IMPERSONATE 3
#define EOAC_NONE 0

// Extra call context; the stand-in takes none.
struct IWbemContext : public IUnknown {
 protected:
  ~IWbemContext() = default;
};

struct IWbemClassObject : public IUnknown {
  // The value arrives in a VARIANT that the caller must clear before reusing it for another
  // property, or a string it holds leaks. The type and flavor pointers may be null when they are
  // not wanted.
  virtual HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type,
                                        LONG* flavor) = 0;

 protected:
  ~IWbemClassObject() = default;
};

struct IEnumWbemClassObject : public IUnknown {
  // The objects array needs room for count pointers, and each one delivered must be released. When
  // fewer remain than were asked for, the result is WBEM_S_FALSE but the objects still count:
  // asking for 10 with 3 left sets returned to 3.
  virtual HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                                         ULONG* returned) = 0;

 protected:
  ~IEnumWbemClassObject() = default;
};

struct IWbemServices : public IUnknown {
  // Here const applies to the pointer, not to the characters, so a string literal does not convert
  // to these parameters; SysAllocString makes a suitable argument. With
  // WBEM_FLAG_RETURN_IMMEDIATELY the call does not wait for the query, so an error in it may first
  // show up in Next.
  virtual HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR queryLanguage, const BSTR query,
                                              LONG flags, IWbemContext* context,
                                              IEnumWbemClassObject** enumerator) = 0;

 protected:
  ~IWbemServices() = default;
};

// The way in to WMI: CoCreateInstance makes the locator, ConnectServer gives the services of one
// namespace, ExecQuery an enumerator, Next the objects and Get their properties. Every interface
// obtained on the way is a separate reference to release.
struct IWbemLocator : public IUnknown {
  // Null for user and password connects as the current user.
  virtual HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR networkResource, const BSTR user,
                                                  const BSTR password, const BSTR locale,
                                                  LONG securityFlags, const BSTR authority,
                                                  IWbemContext* context,
                                                  IWbemServices** services) = 0;

 protected:
  ~IWbemLocator() = default;
};

// The settings belong to the one proxy passed in, so for the services they are made after
// ConnectServer and before ExecQuery.
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnSvc, DWORD authzSvc, OLECHAR* serverPrincName,
                          DWORD authnLevel, DWORD impLevel, RPC_AUTH_IDENTITY_HANDLE authInfo,
                          DWORD capabilities);

// {4590F811-1D3A-11D0-891F-00AA004B2E24}
inline const CLSID CLSID_WbemLocator = {
    0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
// {DC12A687-737F-11CF-884D-00AA004B2E24}
inline const IID IID_IWbemLocator = {
    0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
// {9556DC99-828C-11CF-A37E-00AA003240C7}
inline const IID IID_IWbemServices = {
    0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
// {027947E1-D731-11CE-A357-000000000001}
inline const IID IID_IEnumWbemClassObject = {
    0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
// {DC12A681-737F-11CF-884D-00AA004B2E24}
inline const IID IID_IWbemClassObject = {
    0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
