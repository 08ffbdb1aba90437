; The sample game's Inno Setup script: installs "Lanterns of Ostrý" and adds it
; to the Games folder through Quorvane.iss, whose uninstaller lines remove it
; again.  Compiled by the test inno.x86 (tests/wine/package_test.sh) from the
; files the native build gathers (samples/installer/CMakeLists.txt):
;
;   ISCC.exe /DQuorvaneExe=... /DGameExe=... /DGdfDll=... /DReadme=...
;            /ODIR /FNAME ostry.iss
;
; with full paths: a relative Source is taken from this script's folder.
;
; The game is a 32-bit one, installed into Program Files (x86) on 64-bit
; Windows (Inno Setup's 32-bit mode): the programs given are the x86 builds.
; ostry-user.iss is the same installer for the current user alone.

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
DefaultDirName={autopf}\Lanterns of Ostry
DisableProgramGroupPage=yes
UninstallDisplayIcon={app}\Bin\ostry.exe
OutputBaseFilename=ostry-setup

[Files]
Source: "{#GameExe}"; DestDir: "{app}\Bin"; DestName: "ostry.exe"
Source: "{#GameExe}"; DestDir: "{app}\Tools"; DestName: "editor.exe"
Source: "{#Readme}"; DestDir: "{app}\Docs"; DestName: "readme.txt"
Source: "{#GdfDll}"; DestDir: "{app}"; DestName: "game_gdf.dll"
Source: "{#QuorvaneExe}"; DestDir: "{app}"; DestName: "quorvane.exe"

#include "Quorvane.iss"
