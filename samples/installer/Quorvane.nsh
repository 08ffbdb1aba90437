; Quorvane.nsh: adds the game to the Windows Games folder with quorvane.exe in
; an NSIS installer, and removes it again in the uninstaller.
;
;   RequestExecutionLevel admin     ; the tool needs an elevated installer
;   !include "Quorvane.nsh"
;   Section
;     ; ... File game_gdf.dll, quorvane.exe and the game's files into $INSTDIR ...
;     ${QuorvaneAddGame} $0         ; then: $0 is 0, 1 or "error"
;   SectionEnd
;   Section "Uninstall"
;     ${QuorvaneRemoveGame} $0      ; before game_gdf.dll and quorvane.exe are deleted
;     ; ... Delete the files, $INSTDIR\quorvane.log among them, and RMDir $INSTDIR ...
;   SectionEnd
;
; An installer for the current user alone, which runs without elevation
; (RequestExecutionLevel user, the game in the user's own folders, its
; uninstall entry under HKCU), ships quorvane-user.exe instead and says so
; with one line before the !include:
;
;   !define QUORVANE_PER_USER       ; the macros run $INSTDIR\quorvane-user.exe
;
; The variable given receives the tool's exit status: 0 when the game was
; added (or removed), 1 when it was not (the tool's log says why), "error"
; when the tool could not be started.  Neither macro ever stops the
; installation or the uninstallation: the game plays without the Games
; folder, and an uninstaller that stopped would leave a game that cannot be
; uninstalled.  Each writes the status and where the tool's log is to the
; installer's details.  !define QUORVANE_REMOVAL_LOG before the !include to
; name the removal's log otherwise.

!ifndef QUORVANE_NSH_INCLUDED
!define QUORVANE_NSH_INCLUDED

!ifndef QUORVANE_REMOVAL_LOG
  !define QUORVANE_REMOVAL_LOG "$TEMP\quorvane-removal.log"
!endif

; QUORVANE_PROGRAM: the file name of the tool the macros run, in $INSTDIR.
!ifdef QUORVANE_PER_USER
  !define QUORVANE_PROGRAM "quorvane-user.exe"
!else
  !define QUORVANE_PROGRAM "quorvane.exe"
!endif

!define QuorvaneAddGame "!insertmacro QuorvaneAddGame"
!define QuorvaneRemoveGame "!insertmacro QuorvaneRemoveGame"

; Started without arguments, the tool registers game_gdf.dll in its
; current directory with that directory as the game's: NSIS starts it in
; $OUTDIR, hence SetOutPath first.  nsExec waits for it without showing a
; console window.  -log appends what the tool did, step by step, to
; quorvane.log beside it: the file a player sends when the game is missing
; from the Games folder.
!macro QuorvaneAddGame RESULT
  SetOutPath "$INSTDIR"
  nsExec::Exec '"$INSTDIR\${QUORVANE_PROGRAM}" -log "$INSTDIR\quorvane.log"'
  Pop ${RESULT}
  DetailPrint "${QUORVANE_PROGRAM} exited with status ${RESULT}; its log: $INSTDIR\quorvane.log"
!macroend

; The uninstaller runs from a copy of itself in the temporary folder, its
; working directory there: the tool is given the module's path, by which it
; finds the game.  It is started outside the install folder, which whatever
; starts along with it (a console host) could keep from being deleted, and
; its log goes to the temporary folder, which outlives the install folder.
!macro QuorvaneRemoveGame RESULT
  SetOutPath "$TEMP"
  nsExec::Exec '"$INSTDIR\${QUORVANE_PROGRAM}" -remove -log "${QUORVANE_REMOVAL_LOG}" "$INSTDIR\game_gdf.dll"'
  Pop ${RESULT}
  DetailPrint "${QUORVANE_PROGRAM} -remove exited with status ${RESULT}; its log: ${QUORVANE_REMOVAL_LOG}"
!macroend

!endif
