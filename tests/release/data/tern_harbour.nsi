; The release test's installer for its own game, made from the Windows
; archive's contents alone, as a game's author makes one:
;
;   makensis -DQUORVANE=UNPACKED-ARCHIVE -DOUTFILE=SETUP.EXE tern_harbour.nsi
;
; beside game_gdf.dll (packed with the archive's gdfpack.exe), tern.exe and
; manual.txt.
Unicode true
Target x86-unicode
!addincludedir "${QUORVANE}/samples/installer"
!include "Quorvane.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TernHarbour"

Name "Tern Harbour"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES\Tern Harbour"

Section
  SetOutPath "$INSTDIR"
  File "tern.exe"
  File "manual.txt"
  File "game_gdf.dll"
  File "${QUORVANE}/x86/quorvane.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tern Harbour"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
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
  Delete "$INSTDIR\quorvane.exe"
  Delete "$INSTDIR\quorvane.log"
  Delete "$INSTDIR\status.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
