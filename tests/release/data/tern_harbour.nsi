; The release test's installer for its own game, made from the Windows
; archive's contents alone, as a game's author makes one:
;
;   makensis -DQUORVANE=UNPACKED-ARCHIVE -DOUTFILE=SETUP.EXE tern_harbour.nsi
;
; beside game_gdf.dll (packed with the archive's gdfpack.exe), tern.exe and
; manual.txt.  With -DPER_USER, the installer for the current user alone, with
; the archive's quorvane-user.exe.
Unicode true
Target x86-unicode
!ifdef PER_USER
  !define QUORVANE_PER_USER
  !define TOOL "quorvane-user.exe"
  !define ARP_ROOT HKCU
  RequestExecutionLevel user
  InstallDir "$LOCALAPPDATA\Programs\Tern Harbour"
!else
  !define TOOL "quorvane.exe"
  !define ARP_ROOT HKLM
  RequestExecutionLevel admin
  InstallDir "$PROGRAMFILES\Tern Harbour"
!endif
!addincludedir "${QUORVANE}/samples/installer"
!include "Quorvane.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TernHarbour"

Name "Tern Harbour"
OutFile "${OUTFILE}"

Section
  SetOutPath "$INSTDIR"
  File "tern.exe"
  File "manual.txt"
  File "game_gdf.dll"
  File "${QUORVANE}/x86/${TOOL}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr ${ARP_ROOT} "${UNINSTALL_KEY}" "DisplayName" "Tern Harbour"
  WriteRegStr ${ARP_ROOT} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ${QuorvaneAddGame} $0
  ; The status, where the test reads it.
  FileOpen $9 "$INSTDIR\status.txt" w
  FileWrite $9 "$0"
  FileClose $9
SectionEnd

Section "Uninstall"
  ${QuorvaneRemoveGame} $0
  Delete "$INSTDIR\tern.exe"
  Delete "$INSTDIR\manual.txt"
  Delete "$INSTDIR\game_gdf.dll"
  Delete "$INSTDIR\${TOOL}"
  Delete "$INSTDIR\quorvane.log"
  Delete "$INSTDIR\status.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey ${ARP_ROOT} "${UNINSTALL_KEY}"
SectionEnd
