; The sample game's installer: installs "Lanterns of Ostry" and adds it to the
; Games folder with quorvane.exe; its uninstaller removes it from the Games
; folder, then deletes its files.  Built by the native build (samples/installer/CMakeLists.txt):
;
;   makensis -DARCH=x64 -DQUORVANE_EXE=... -DGAME_EXE=... -DGDF_DLL=...
;            -DREADME=... -DOUTFILE=... ostry.nsi
;
; ARCH is x64 (the default) or x86; the programs given must be built for it.

!ifndef ARCH
  !define ARCH x64
!endif
!if "${ARCH}" == "x64"
  Target amd64-unicode
  !define PROGRAM_FILES "$PROGRAMFILES64"
!else if "${ARCH}" == "x86"
  Target x86-unicode
  !define PROGRAM_FILES "$PROGRAMFILES"
!else
  !error "ARCH must be x64 or x86, not ${ARCH}"
!endif
!macro REQUIRE_DEFINE name
  !ifndef ${name}
    !error "define ${name} (makensis -D${name}=...)"
  !endif
!macroend
!insertmacro REQUIRE_DEFINE QUORVANE_EXE
!insertmacro REQUIRE_DEFINE GAME_EXE
!insertmacro REQUIRE_DEFINE GDF_DLL
!insertmacro REQUIRE_DEFINE README
!insertmacro REQUIRE_DEFINE OUTFILE

!include LogicLib.nsh
!include x64.nsh
; The removal's log, beside other games' in the temporary folder.
!define QUORVANE_REMOVAL_LOG "$TEMP\ostry-quorvane-removal.log"
!addincludedir "${__FILEDIR__}"
!include Quorvane.nsh

!define GAME_NAME "Lanterns of Ostr${U+00FD}"
!define GAME_VERSION "1.2.0.0"
!define PUBLISHER "Quorvane Demo Publishing"
; The game's Add/Remove Programs entry, below HKLM.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\LanternsOfOstry"

Name "${GAME_NAME}"
OutFile "${OUTFILE}"
; quorvane.exe writes below HKEY_LOCAL_MACHINE and the all-users folders, and
; its manifest asks for administrator rights: the installer asks for them
; itself, so that the tool it starts is elevated from the start.
RequestExecutionLevel admin
InstallDir "${PROGRAM_FILES}\Lanterns of Ostry"
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Both the installer and the uninstaller refuse to run without administrator
; rights (or, for the 64-bit game, on 32-bit Windows) instead of failing half-way.
!macro CHECK_SYSTEM
  !if "${ARCH}" == "x64"
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP "${GAME_NAME} needs a 64-bit Windows." /SD IDOK
      Quit
    ${EndIf}
    SetRegView 64
  !endif
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "Installing or removing ${GAME_NAME} needs administrator rights." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro CHECK_SYSTEM
FunctionEnd

Function un.onInit
  !insertmacro CHECK_SYSTEM
FunctionEnd

Section "${GAME_NAME}"
  SetOutPath "$INSTDIR\Bin"
  File "/oname=ostry.exe" "${GAME_EXE}"
  SetOutPath "$INSTDIR\Tools"
  File "/oname=editor.exe" "${GAME_EXE}"
  SetOutPath "$INSTDIR\Docs"
  File "/oname=readme.txt" "${README}"
  SetOutPath "$INSTDIR"
  File "/oname=game_gdf.dll" "${GDF_DLL}"
  File "/oname=quorvane.exe" "${QUORVANE_EXE}"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${GAME_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${GAME_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Bin\ostry.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The installation's log, UTF-16 with a byte order mark (the install folder
  ; may name any letter): where the game went and how quorvane.exe ended.
  FileOpen $9 "$INSTDIR\install.log" w
  FileWriteUTF16LE /BOM $9 "${GAME_NAME} ${GAME_VERSION} installed in $INSTDIR$\r$\n"

  ; Quorvane.nsh: the game added to the Games folder, $0 the tool's exit
  ; status ("error" when it could not be started), its log quorvane.log.
  ${QuorvaneAddGame} $0
  FileWriteUTF16LE $9 "quorvane.exe's own log: $INSTDIR\quorvane.log$\r$\n"
  ${If} $0 == "error"
    StrCpy $1 "quorvane.exe could not be started"
  ${Else}
    StrCpy $1 "quorvane.exe exited with status $0"
  ${EndIf}
  ${If} $0 == "0"
    FileWriteUTF16LE $9 "$1: the game was added to the Games folder.$\r$\n"
  ${Else}
    ; The game does not need the Games folder: the installation completes,
    ; says so, and the game plays from its own folder.
    FileWriteUTF16LE $9 "$1: the game could not be added to the Games folder; it is installed and plays from $INSTDIR\Bin\ostry.exe.$\r$\n"
    MessageBox MB_ICONEXCLAMATION "${GAME_NAME} could not be added to the Games folder. The game is installed and plays from $INSTDIR\Bin\ostry.exe." /SD IDOK
  ${EndIf}
  FileClose $9
SectionEnd

Section "Uninstall"
  ; Quorvane.nsh: the game removed from the Games folder before its module
  ; goes (the module is how the tool finds it); $0 the tool's exit status.
  ${QuorvaneRemoveGame} $0
  ${If} $0 != "0"
    ; The files go all the same: an uninstaller that stops here would leave
    ; the user a game that cannot be uninstalled.
    MessageBox MB_ICONEXCLAMATION "${GAME_NAME} could not be removed from the Games folder; its files are removed all the same. What went wrong: $TEMP\ostry-quorvane-removal.log" /SD IDOK
  ${EndIf}

  Delete "$INSTDIR\Bin\ostry.exe"
  Delete "$INSTDIR\Tools\editor.exe"
  Delete "$INSTDIR\Docs\readme.txt"
  Delete "$INSTDIR\game_gdf.dll"
  Delete "$INSTDIR\quorvane.exe"
  Delete "$INSTDIR\install.log"
  Delete "$INSTDIR\quorvane.log"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\Bin"
  RMDir "$INSTDIR\Tools"
  RMDir "$INSTDIR\Docs"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
