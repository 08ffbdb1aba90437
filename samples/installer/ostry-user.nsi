; The sample game's installer for the current user alone: installs "Lanterns
; of Ostry" into the user's own folders, without administrator rights, and
; adds it to that user's Games folder with quorvane-user.exe; its uninstaller
; removes it from there, then deletes its files.  Built by the native build
; (samples/installer/CMakeLists.txt) as ostry.nsi is:
;
;   makensis -DARCH=x64 -DQUORVANE_EXE=.../quorvane-user.exe -DGAME_EXE=...
;            -DGDF_DLL=... -DREADME=... -DOUTFILE=... ostry-user.nsi
;
; ARCH is x64 (the default) or x86; the programs given must be built for it.

!ifndef ARCH
  !define ARCH x64
!endif
!if "${ARCH}" == "x64"
  Target amd64-unicode
!else if "${ARCH}" == "x86"
  Target x86-unicode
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
!define QUORVANE_REMOVAL_LOG "$TEMP\ostry-quorvane-removal.log"
; The one line that makes Quorvane.nsh's macros run quorvane-user.exe, which
; registers the game for the user who runs it.
!define QUORVANE_PER_USER
!addincludedir "${__FILEDIR__}"
!include Quorvane.nsh

!define GAME_NAME "Lanterns of Ostr${U+00FD}"
!define GAME_VERSION "1.2.0.0"
!define PUBLISHER "Quorvane Demo Publishing"
; The game's Add/Remove Programs entry, the user's own, below HKCU.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\LanternsOfOstry"

Name "${GAME_NAME}"
OutFile "${OUTFILE}"
; quorvane-user.exe writes below HKEY_CURRENT_USER and the user's own folders
; and asks for no rights (its manifest says asInvoker): the installer asks for
; none either, and installs where the user may write.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Lanterns of Ostry"
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The 64-bit game refuses 32-bit Windows instead of failing half-way.
!macro CHECK_SYSTEM
  !if "${ARCH}" == "x64"
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP "${GAME_NAME} needs a 64-bit Windows." /SD IDOK
      Quit
    ${EndIf}
    SetRegView 64
  !endif
  SetShellVarContext current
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
  File "/oname=quorvane-user.exe" "${QUORVANE_EXE}"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${GAME_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${GAME_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Bin\ostry.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; The installation's log, UTF-16 with a byte order mark, as ostry.nsi keeps it.
  FileOpen $9 "$INSTDIR\install.log" w
  FileWriteUTF16LE /BOM $9 "${GAME_NAME} ${GAME_VERSION} installed in $INSTDIR$\r$\n"

  ; Quorvane.nsh: the game added to the user's Games folder, $0 the tool's
  ; exit status ("error" when it could not be started), its log quorvane.log.
  ${QuorvaneAddGame} $0
  FileWriteUTF16LE $9 "quorvane-user.exe's own log: $INSTDIR\quorvane.log$\r$\n"
  ${If} $0 == "error"
    StrCpy $1 "quorvane-user.exe could not be started"
  ${Else}
    StrCpy $1 "quorvane-user.exe exited with status $0"
  ${EndIf}
  ${If} $0 == "0"
    FileWriteUTF16LE $9 "$1: the game was added to the Games folder.$\r$\n"
  ${Else}
    ; The game does not need the Games folder (and an installation for all
    ; users, which a standard user cannot change, may hold it already): the
    ; installation completes, says so, and the game plays from its own folder.
    FileWriteUTF16LE $9 "$1: the game could not be added to the Games folder; it is installed and plays from $INSTDIR\Bin\ostry.exe.$\r$\n"
    MessageBox MB_ICONEXCLAMATION "${GAME_NAME} could not be added to the Games folder. The game is installed and plays from $INSTDIR\Bin\ostry.exe." /SD IDOK
  ${EndIf}
  FileClose $9
SectionEnd

Section "Uninstall"
  ; Quorvane.nsh: the game removed from the user's Games folder before its
  ; module goes (the module is how the tool finds it); $0 its exit status.
  ${QuorvaneRemoveGame} $0
  ${If} $0 != "0"
    MessageBox MB_ICONEXCLAMATION "${GAME_NAME} could not be removed from the Games folder; its files are removed all the same. What went wrong: $TEMP\ostry-quorvane-removal.log" /SD IDOK
  ${EndIf}

  Delete "$INSTDIR\Bin\ostry.exe"
  Delete "$INSTDIR\Tools\editor.exe"
  Delete "$INSTDIR\Docs\readme.txt"
  Delete "$INSTDIR\game_gdf.dll"
  Delete "$INSTDIR\quorvane-user.exe"
  Delete "$INSTDIR\install.log"
  Delete "$INSTDIR\quorvane.log"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\Bin"
  RMDir "$INSTDIR\Tools"
  RMDir "$INSTDIR\Docs"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
