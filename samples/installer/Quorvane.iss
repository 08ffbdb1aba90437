; Quorvane.iss: adds the game to the Games folder with quorvane.exe after
; Setup has copied its files, and removes it before Uninstall deletes them.
; #include it in the game's .iss after [Setup], with quorvane.exe and
; game_gdf.dll installed into {app} by the script's own [Files].
[Setup]
PrivilegesRequired=admin

[Run]
Filename: "{app}\quorvane.exe"; Parameters: "-log ""{app}\quorvane.log"""; WorkingDir: "{app}"; StatusMsg: "Adding the game to the Games folder..."; Flags: runhidden waituntilterminated

[UninstallRun]
Filename: "{app}\quorvane.exe"; Parameters: "-remove -log ""{%TEMP}\quorvane-removal.log"" ""{app}\game_gdf.dll"""; WorkingDir: "{sys}"; Flags: runhidden waituntilterminated; RunOnceId: "QuorvaneRemove"

[UninstallDelete]
Type: files; Name: "{app}\quorvane.log"
