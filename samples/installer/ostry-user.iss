; The sample game's Inno Setup script for the current user alone: installs
; "Lanterns of Ostrý" into the user's own folders without administrator
; rights and adds it to that user's Games folder with quorvane-user.exe,
; through Quorvane.iss, whose uninstaller lines remove it again.  Compiled by
; the test inno-user.x86 (tests/wine/package_test.sh) as ostry.iss is:
;
;   ISCC.exe /DQuorvaneExe=...\quorvane-user.exe /DGameExe=... /DGdfDll=...
;            /DReadme=... /ODIR /FNAME ostry-user.iss
;
; PrivilegesRequired=lowest (which Quorvane.iss sets for QuorvanePerUser)
; makes the uninstall entry the user's, below HKCU.  The game goes into the
; user's own program folder, named {localappdata}\Programs rather than
; {autopf} (in this mode {userpf}): Inno Setup asks Windows for that folder by
; its known-folder ID, which Windows has from Windows 7 on and Wine lacks.

#ifndef QuorvaneExe
  #error define QuorvaneExe (ISCC /DQuorvaneExe=...)
#endif
#ifndef GameExe
  #error define GameExe (ISCC /DGameExe=...)
#endif
#ifndef GdfDll
  #error define GdfDll (ISCC /DGdfDll=...)
#endif
#ifndef Readme
  #error define Readme (ISCC /DReadme=...)
#endif

[Setup]
AppId={{6C0F2B7E-4A1D-4E58-9B3C-2D7E8F104A65}
AppName=Lanterns of Ostrý
AppVersion=1.2.0.0
AppPublisher=Quorvane Demo Publishing
DefaultDirName={localappdata}\Programs\Lanterns of Ostry
DisableProgramGroupPage=yes
UninstallDisplayIcon={app}\Bin\ostry.exe
OutputBaseFilename=ostry-user-setup

[Files]
Source: "{#GameExe}"; DestDir: "{app}\Bin"; DestName: "ostry.exe"
Source: "{#GameExe}"; DestDir: "{app}\Tools"; DestName: "editor.exe"
Source: "{#Readme}"; DestDir: "{app}\Docs"; DestName: "readme.txt"
Source: "{#GdfDll}"; DestDir: "{app}"; DestName: "game_gdf.dll"
Source: "{#QuorvaneExe}"; DestDir: "{app}"; DestName: "quorvane-user.exe"

#define QuorvanePerUser
#include "Quorvane.iss"
