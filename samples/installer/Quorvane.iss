; Quorvane.iss: adds the game to the Games folder with quorvane.exe after
; Setup has copied its files, and removes it before Uninstall deletes them.
; #include it in the game's .iss after [Setup], with quorvane.exe and
; game_gdf.dll installed into {app} by the script's own [Files].
; An installer for the current user alone, which runs without elevation,
; installs quorvane-user.exe instead and says so with one line before the
; #include:  #define QuorvanePerUser
#ifdef QuorvanePerUser
  #define QuorvaneProgram "quorvane-user.exe"
#else
  #define QuorvaneProgram "quorvane.exe"
#endif

[Setup]
#ifdef QuorvanePerUser
PrivilegesRequired=lowest
#else
PrivilegesRequired=admin
#endif

[Run]
Filename: "{app}\{#QuorvaneProgram}"; Parameters: "-log ""{app}\quorvane.log"""; WorkingDir: "{app}"; StatusMsg: "Adding the game to the Games folder..."; Flags: runhidden waituntilterminated

[UninstallRun]
Filename: "{app}\{#QuorvaneProgram}"; Parameters: "-remove -log ""{%TEMP}\quorvane-removal.log"" ""{app}\game_gdf.dll"""; WorkingDir: "{sys}"; Flags: runhidden waituntilterminated; RunOnceId: "QuorvaneRemove"

[UninstallDelete]
Type: files; Name: "{app}\quorvane.log"
