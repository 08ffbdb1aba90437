// The Games Explorer's interfaces, declared here for both targets because the
// cross toolchain's SDK headers do not carry them.  Method order follows the
// published interfaces; nothing else depends on their layout.
#pragma once

#ifdef _WIN32
#include <objbase.h>
#else
#include "standin/api/com.h"
#endif

enum GAME_INSTALL_SCOPE {
  GIS_NOT_INSTALLED = 1,
  GIS_CURRENT_USER = 2,
  GIS_ALL_USERS = 3,
};

// {9A5EA990-3034-4D6F-9128-01F3C61022BC}
inline const CLSID CLSID_GameExplorer = {
    0x9A5EA990, 0x3034, 0x4D6F, {0x91, 0x28, 0x01, 0xF3, 0xC6, 0x10, 0x22, 0xBC}};
// {E7B2FB72-D728-49B3-A5F2-18EBF5F1349E}
inline const IID IID_IGameExplorer = {
    0xE7B2FB72, 0xD728, 0x49B3, {0xA5, 0xF2, 0x18, 0xEB, 0xF5, 0xF1, 0x34, 0x9E}};
// {86874AA7-A1ED-450D-A7EB-B89E20B2FFF3}
inline const IID IID_IGameExplorer2 = {
    0x86874AA7, 0xA1ED, 0x450D, {0xA7, 0xEB, 0xB8, 0x9E, 0x20, 0xB2, 0xFF, 0xF3}};

struct IGameExplorer : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddGame(BSTR gdfBinaryPath, BSTR gameInstallDirectory,
                                            GAME_INSTALL_SCOPE installScope, GUID* instanceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGame(GUID instanceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE UpdateGame(GUID instanceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE VerifyAccess(BSTR gdfBinaryPath, BOOL* hasAccess) = 0;

 protected:
  ~IGameExplorer() = default;
};

struct IGameExplorer2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InstallGame(LPCWSTR gdfBinaryPath, LPCWSTR installDirectory,
                                                GAME_INSTALL_SCOPE installScope) = 0;
  virtual HRESULT STDMETHODCALLTYPE UninstallGame(LPCWSTR gdfBinaryPath) = 0;
  virtual HRESULT STDMETHODCALLTYPE CheckAccess(LPCWSTR gdfBinaryPath, BOOL* hasAccess) = 0;

 protected:
  ~IGameExplorer2() = default;
};
