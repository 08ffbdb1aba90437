#!/bin/bash
# Tests of `gdfpack check`, one case per run:
#   check_test.sh GDFPACK QUORVANE QUORVANE_MACHINE SOURCE_DIR SCRATCH CASE [QUORVANE_USER]
# (QUORVANE_USER: for the per_user case)
set -u
gdfpack=$1
quorvane=$2
machine_tool=$3
source=$4
scratch=$5
case_name=$6
quorvane_user=${7:-}

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

# Whether every edition's run in out.txt exited 0 (the four editions previewed).
every_run_exits_0() {
  [ "$(grep -c '^[a-z0-9]*: .*; exit status 0$' out.txt)" -eq 4 ] &&
    ! grep -q '^[a-z0-9]*: .*; \(exit status [^0]\|killed\)' out.txt
}

# gdf FILE TASKS: a small GDF whose GameTasks element holds TASKS, one
# element a line from line 7 on.
gdf() {
  {
    printf '<?xml version="1.0" encoding="utf-8"?>\n'
    printf '<GameDefinitionFile>\n'
    printf '  <GameDefinition gameID="{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}">\n'
    printf '    <Name>Check</Name>\n'
    printf '    <ExtendedProperties>\n'
    printf '      <GameTasks>\n'
    printf '%s\n' "$2"
    printf '      </GameTasks>\n'
    printf '    </ExtendedProperties>\n'
    printf '  </GameDefinition>\n'
    printf '</GameDefinitionFile>\n'
  } >"$1"
}

# png WIDTH HEIGHT: the start of a PNG file, as far as its header gives
# its size.
png() {
  local value format=''
  printf '\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR'
  for value in "$1" "$2"; do
    format+=$(printf '\\%03o' $((value >> 24 & 255)) $((value >> 16 & 255)) $((value >> 8 & 255)) $((value & 255)))
  done
  # shellcheck disable=SC2059
  printf "$format"
  printf '\x08\x06\0\0\0\0\0\0\0'
}

# sample_module FILE: the sample game's GDFs and box art with the English GDF neutral (the
# sample ships it as en-US): the two readers part for a German player.
sample_module() {
  "$gdfpack" "$source/samples/demo_game.xml" de-DE="$source/samples/demo_game_de.xml" \
    --thumbnail "$source/samples/box_art.png" --thumbnail de-DE="$source/samples/box_art_de.png" \
    --icon "$source/samples/ostry.ico" -o "$1" || fail "packing the sample's module"
}

# run_sample EDITION TOOL [INIT OPTION...]: TOOL (quorvane or quorvane-user) run as an
# installer runs it, on a fresh machine of EDITION (made with the options) with the sample
# game's GDF installed in C:\Games\Lanterns of Ostry: its exit status in run_status, what
# the machine then holds (quorvane-machine show) in show.txt.
run_sample() {
  local edition=$1 tool=$2 machine=$PWD/$1
  shift 2
  "$machine_tool" init --edition "$edition" --skip-pause "$@" "$machine" >/dev/null || fail "init $edition"
  local game="$machine/drive_c/Games/Lanterns of Ostry"
  mkdir -p "$game"
  "$gdfpack" "$source/samples/demo_game.xml" -o "$game/game_gdf.dll" || fail "pack"
  (cd "$game" && QUORVANE_MACHINE=$machine "$tool")
  run_status=$?
  "$machine_tool" show "$machine" >show.txt || fail "show $edition"
}

# preview_shortcuts EDITION: the shortcuts the preview in check.txt lists for EDITION, as
# show lists them (the instance IDs as {ID}).
preview_shortcuts() {
  sed -n "/^$1: /,/^\$/p" check.txt |
    sed '1d;/^$/d;/^  message box/d;/^  tasks the Games Explorer shows/,/^  [^ ]/{/^  C:/!d}' |
    grep -v '^  (no shortcuts)$' | sed 's/{[0-9A-F-]\{36\}}/{ID}/g'
}

primary='<Play><Primary><FileTask path="Bin\game.exe" arguments="-full"/></Primary>'
site='<Support><Task index="0" name="Site"><URLTask Link="https://example.com/"/></Task></Support>'

# expect FILE STATUS LINE: `gdfpack check FILE` exits with STATUS and its
# output has LINE (a fixed string) on a line of its own, after two spaces.
expect() {
  "$gdfpack" check "$1" >out.txt 2>err.txt
  status=$?
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, not $2: $(cat out.txt err.txt)"
  grep -qxF "  $3" out.txt || fail "$1: no line '$3' in: $(cat out.txt)"
}

long=$(printf 'a%.0s' $(seq 300))
name255=$(printf 'n%.0s' $(seq 255))
x86='{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}'

case $case_name in
  problems)
    # One GDF per problem, each with the line it must give.
    gdf no_play.xml "$site"
    expect no_play.xml 1 'GameTasks has no Play element: the tool makes no task at all, support tasks included, and shows a message box that waits for a click (a silent installation stops there); add a Play element with a Primary task, or leave GameTasks out altogether when the installer makes the shortcuts itself'
    grep -q '^  message box  Quorvane: The game task information is missing\|^  message box  .*: The game task information is missing' out.txt ||
      fail "no_play.xml: the preview shows no message box"

    gdf no_primary.xml "<Play><Task index=\"1\" name=\"Go\"><FileTask path=\"go.exe\"/></Task></Play>$site"
    expect no_primary.xml 1 'Play has no Primary element: the tool makes no play task at all, and on Windows 7 the game takes the IGameExplorer route instead of IGameExplorer2; add <Primary><FileTask path="..."/></Primary> as Play'"'"'s first child'
    grep -qx 'win7: IGameExplorer::AddGame, then the tool'"'"'s task shortcuts; exit status 0' out.txt ||
      fail "no_primary.xml: win7 does not show the IGameExplorer route: $(cat out.txt)"

    gdf before_primary.xml "<Play><Task index=\"1\" name=\"Early\"><FileTask path=\"e.exe\"/></Task>${primary#<Play>}</Play>$site"
    expect before_primary.xml 1 '<Task> "Early" in Play before Primary is never read: the tool reads Play from its Primary element on; move it after Primary'

    gdf neither.xml "$primary<Task index=\"1\" name=\"Empty\"/></Play>$site"
    expect neither.xml 1 'play task "Empty" (index "1") gets no shortcut: it has neither a FileTask nor a URLTask; add one'

    gdf separator.xml "$primary<Task index=\"1\" name=\"Readme / Manual\"><FileTask path=\"r.txt\"/></Task></Play>$site"
    expect separator.xml 1 'play task "Readme / Manual" (index "1") gets no shortcut: its name holds a path separator (\ or /), and the name becomes the shortcut'"'"'s file name; rename it without them'
    # The run itself goes on: every edition exits 0.
    every_run_exits_0 || fail "separator.xml: a run failed: $(cat out.txt)"

    gdf unknown_folder.xml "$primary<Task index=\"1\" name=\"Editor\"><FileTask path=\"e.exe\" baseKnownFolderID=\"$x86\"/></Task></Play>$site"
    expect unknown_folder.xml 1 "play task \"Editor\" (index \"1\") gets no shortcut: its baseKnownFolderID $x86 is not a folder the tool knows (it knows Program Files, Common Files, Desktop, Documents, Public Desktop, Public Documents, System, Windows); use one of those, or no baseKnownFolderID for a path in the game's folder"

    gdf cut.xml "$primary<Task index=\"1\" name=\"Long\"><FileTask path=\"e.exe\" arguments=\"$long\"/></Task></Play>$site"
    expect cut.xml 1 'play task "Long" (index "1") FileTask attribute arguments has 300 characters and is cut to its first 255; shorten it'

    gdf duplicate.xml "$primary<Task index=\"1\" name=\"Tools\"><FileTask path=\"a.exe\"/></Task><Task index=\"1\" name=\"TOOLS\"><FileTask path=\"b.exe\"/></Task></Play>$site"
    expect duplicate.xml 1 'play task "Tools" (index "1") is replaced by the play task "TOOLS" (index "1"): both make the shortcut play index 1 named "TOOLS"; give one of them another index or name'

    gdf colon.xml "$primary<Task index=\"1\" name=\"Part 2: Return\"><FileTask path=\"r.exe\"/></Task></Play>$site"
    expect colon.xml 1 'play task "Part 2: Return" (index "1") gets no shortcut: its name holds a colon, which Windows reserves in file names (on NTFS it names a stream of another file, where no one would see the shortcut), and the name becomes the shortcut'"'"'s file name; rename it without one'
    every_run_exits_0 || fail "colon.xml: a run failed: $(cat out.txt)"
    grep -q 'gets no shortcut: saving it failed' out.txt && fail "colon.xml: blamed on the save: $(cat out.txt)"

    # A path that runs past the path buffer in the target: C:\Games\Game\
    # and 248 characters lose "exe" (the dot stays).
    path248="Bin\\$(printf 'p%.0s' $(seq 240)).exe"
    gdf cut_target.xml "$primary<Task index=\"1\" name=\"Far\"><FileTask path=\"$path248\"/></Task></Play>$site"
    expect cut_target.xml 1 "play task \"Far\" (index \"1\") gets a target cut at 259 characters, the tool's path buffer: \"C:\\Games\\Game\\${path248%exe}\" (\"exe\" of its path is lost); shorten the path, or install into a shorter folder"

    # Indexes the tool does not take as written; -1 and 7 it does.
    tasks=""
    for index in abc '' 0x10 1.5 99999999999 -1 7; do
      tasks="$tasks<Task index=\"$index\" name=\"i$index\"><URLTask Link=\"https://example.com/\"/></Task>"
    done
    gdf indexes.xml "$primary$tasks</Play>$site"
    for row in 'abc|0' '0x10|0' '1.5|1' '99999999999|2147483647'; do
      index=${row%|*} read=${row#*|}
      expect indexes.xml 1 "play task \"i$index\" (index \"$index\") has the index \"$index\", which is not a plain decimal number in the range the tool holds (-2147483648 to 2147483647): the tool reads it as $read and files it under PlayTasks\\$read; write the number plainly"
    done
    expect indexes.xml 1 'play task "i" (index "") has no index (or an empty one): the tool files it under PlayTasks\0; give it a whole number'
    sed -n '/^Problems/,$p' out.txt | grep -q '"i-1"\|"i7"' && fail "indexes.xml: a plain index is reported: $(cat out.txt)"

    gdf long_name.xml "$primary<Task index=\"1\" name=\"$name255\"><FileTask path=\"e.exe\"/></Task></Play>$site"
    expect long_name.xml 1 "play task \"$name255\" (index \"1\") gets no shortcut: saving it failed when the tool ran on xp (its file name would have 259 characters, more than a file name may have); shorten the name"
    ;;
  verdict)
    # Runs that fail or register nothing are problems, named by edition and
    # by what the Games Explorer says.
    printf '<?xml version="1.0"?>\n<GameDefinitionFile><GameDefinition gameID="3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853"><Name>B</Name></GameDefinition></GameDefinitionFile>\n' >braces.xml
    expect braces.xml 1 'on vista, win7: the game is not registered (exit status 1): the Games Explorer refuses its gameID, which must be a GUID in braces, {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, with nothing before or after it'
    grep -qx 'vista: nothing registered; exit status 1' out.txt || fail "braces.xml: $(cat out.txt)"
    printf '<?xml version="1.0"?>\n<GameDefinitionFile><!-- first --><GameDefinition gameID="{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}"><Name>C</Name></GameDefinition></GameDefinitionFile>\n' >comment.xml
    expect comment.xml 1 'on vista, win7: the game is not registered (exit status 1): the Games Explorer finds no GameDefinition element as the first child of GameDefinitionFile (a comment or another element before it hides it); put GameDefinition first'

    # No GameTasks at all: registered everywhere, no box, nothing lost.
    printf '<?xml version="1.0"?>\n<GameDefinitionFile><GameDefinition gameID="{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}"><Name>N</Name></GameDefinition></GameDefinitionFile>\n' >no_tasks.xml
    "$gdfpack" check no_tasks.xml >out.txt 2>err.txt
    [ $? -eq 0 ] || fail "no_tasks.xml: $(cat out.txt err.txt)"
    grep -qx 'The GDF has no GameTasks element: the tool makes no task shortcuts (the installer makes its own) and shows no message box.' out.txt ||
      fail "no_tasks.xml: not said: $(cat out.txt)"
    grep -q '^  message box' out.txt && fail "no_tasks.xml: a message box: $(cat out.txt)"
    every_run_exits_0 || fail "no_tasks.xml: a run failed: $(cat out.txt)"

    # An install folder too long for the module path, or for the tool's
    # current directory: said once, and no task blamed for it.
    gdf tasks.xml "$primary</Play>$site"
    long_folder="C:\\$(printf 'f%.0s' $(seq 250))"
    "$gdfpack" check tasks.xml --folder "$long_folder" >out.txt 2>err.txt
    [ $? -eq 1 ] || fail "a long folder: not exit status 1: $(cat out.txt err.txt)"
    grep -qxF '  the module path (the install folder and \game_gdf.dll) has 266 characters, more than the tool'"'"'s path buffer holds (259): the tool cannot use it as it is; install into a folder of at most 246 characters' out.txt ||
      fail "a long folder: $(cat out.txt)"
    grep -q 'saving it failed' out.txt && fail "a long folder: tasks blamed: $(cat out.txt)"
    hundred=$(printf 'f%.0s' $(seq 100))
    longer_folder="C:\\$hundred\\$hundred\\$hundred"
    "$gdfpack" check tasks.xml --folder "$longer_folder" >out.txt 2>err.txt
    [ $? -eq 1 ] || fail "a longer folder: not exit status 1: $(cat out.txt err.txt)"
    grep -qxF '  the install folder has 305 characters: the tool cannot read a current directory longer than 259 characters, and then registers nothing (exit status 1); install into a shorter folder' out.txt ||
      fail "a longer folder: $(cat out.txt)"
    grep -q '^  on xp, vista, win7, win10: the game is not registered (exit status 1)' out.txt ||
      fail "a longer folder: the runs' failure not named: $(cat out.txt)"

    # A folder name Windows refuses is the folder's fault, not the GDF's.
    for bad in 'C:\Games\a<b' $'C:\\Games\\a\nb'; do
      "$gdfpack" check tasks.xml --folder "$bad" >out.txt 2>err.txt
      [ $? -eq 2 ] || fail "folder $bad: not exit status 2: $(cat out.txt err.txt)"
      grep -q "Windows refuses a name on that path" err.txt || fail "folder $bad: $(cat err.txt)"
    done

    # A name of megabytes is not echoed whole: 255 characters, then "...".
    huge=$(head -c 1000000 /dev/zero | tr '\0' 'h')
    gdf huge.xml "$primary<Task index=\"1\" name=\"$huge\"><URLTask Link=\"https://example.com/\"/></Task></Play>"
    "$gdfpack" check huge.xml >out.txt 2>err.txt
    [ $? -eq 1 ] || fail "huge.xml: not exit status 1"
    [ "$(wc -c <out.txt)" -lt 100000 ] || fail "huge.xml: the name is echoed ($(wc -c <out.txt) bytes)"
    grep -qF "  play task \"${huge:0:255}...\" (index \"1\") its attribute name has 1000000 characters and is cut to its first 255; shorten it" out.txt ||
      fail "huge.xml: $(cut -c1-400 out.txt)"

    # A second --folder is refused, not taken in place of the first.
    "$gdfpack" check tasks.xml --folder 'C:\A' --folder 'C:\B' >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "two --folder: not exit status 2"
    grep -q 'given twice' err.txt || fail "two --folder: $(cat err.txt)"

    # A run killed by a signal is named for what it is, with no task blamed:
    # a gdfpack beside a quorvane that is killed at once.
    mkdir killed
    cp "$gdfpack" killed/gdfpack
    printf '#!/bin/sh\nkill -KILL $$\n' >killed/quorvane
    chmod +x killed/quorvane
    killed/gdfpack check tasks.xml >out.txt 2>err.txt
    [ $? -eq 1 ] || fail "killed: not exit status 1: $(cat out.txt err.txt)"
    grep -qx 'xp: nothing registered; killed by signal 9' out.txt || fail "killed: $(cat out.txt)"
    grep -qF '  on xp, vista, win7, win10: its run was killed by signal 9 (Killed): not the GDF'"'"'s doing, but the preview is incomplete; check again' out.txt ||
      fail "killed: not named: $(cat out.txt)"
    grep -q 'saving it failed' out.txt && fail "killed: tasks blamed: $(cat out.txt)"

    # A report that cannot be written is a failure.
    if [ -w /dev/full ]; then
      "$gdfpack" check tasks.xml >/dev/full 2>err.txt
      [ $? -eq 2 ] || fail "a full disk for the report: not exit status 2"
      grep -q 'cannot write the report' err.txt || fail "a full disk: $(cat err.txt)"
    fi
    ;;
  interrupted)
    # Interrupted while its tool runs, the check ends its tool, removes its
    # folder below TMPDIR and ends by the same signal.
    tasks=""
    for i in $(seq 1 3000); do tasks="$tasks<Task index=\"$i\" name=\"T$i\"><FileTask path=\"t$i.exe\"/></Task>"; done
    gdf many.xml "$primary$tasks</Play>"
    mkdir tmp
    for signal in INT TERM HUP; do
      TMPDIR=$PWD/tmp "$gdfpack" check many.xml >out.txt 2>err.txt &
      check=$!
      child=""
      for ((i = 0; i < 600; i++)); do
        child=$(pgrep -P "$check" -x quorvane) && break
        sleep 0.05
      done
      [ -n "$child" ] || fail "$signal: no quorvane started within 30 s"
      ls tmp | grep -q '^gdfpack-check-' || fail "$signal: nothing made below TMPDIR"
      kill -s "$signal" "$check"
      wait "$check"
      status=$?
      [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$signal: exit status $status"
      [ -z "$(ls -A tmp)" ] || fail "$signal: left behind: $(ls -A tmp)"
      kill -0 "$child" 2>/dev/null && fail "$signal: its quorvane ($child) carries on"
    done
    ;;
  clean)
    # Every kind of task, a known folder in upper and in lower case: nothing
    # lost, exit 0.
    gdf clean.xml "$primary<Task index=\"1\" name=\"Editor\"><FileTask path=\"Ostry\\e.exe\" baseKnownFolderID=\"{905E63B6-C1BF-494E-B29C-65B732D3D21A}\"/></Task><!-- a comment --><Task index=\"2\" name=\"Docs\"><FileTask path=\"d\" baseKnownFolderID=\"{fdd39ad0-238f-46af-adb4-6c85480369c7}\"/></Task></Play>$site"
    "$gdfpack" check clean.xml >out.txt 2>err.txt
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status: $(cat out.txt err.txt)"
    grep -qx 'Problems: none: every task is made as written.' out.txt || fail "$(cat out.txt)"
    grep -qF '    target             C:\Program Files\Ostry\e.exe' out.txt || fail "no Program Files target: $(cat out.txt)"
    # A module holding it gives the same, but for the Signature line (the
    # signature case tests it) and the words of the box art's warning.
    "$gdfpack" clean.xml -o clean.dll || fail "packing failed"
    "$gdfpack" check clean.dll >module_out.txt 2>err.txt || fail "checking the module failed: $(cat module_out.txt err.txt)"
    ids='s/{[0-9A-F-]\{36\}}/{ID}/g;/^Signature: /d;/^Warning: \(no box art is given\|the module holds no box art\)/d'
    diff <(sed "1d;$ids" out.txt) <(sed "1d;$ids" module_out.txt) >diff.txt ||
      fail "the module's check differs: $(cat diff.txt)"
    # A 32-bit module is previewed as the x86 quorvane.exe runs on 64-bit
    # Windows (WOW64), and says so: Program Files is C:\Program Files (x86).
    "$gdfpack" clean.xml -o clean_x86.dll --machine x86 || fail "packing for x86 failed"
    "$gdfpack" check clean_x86.dll >x86_out.txt 2>err.txt || fail "checking the x86 module failed: $(cat x86_out.txt err.txt)"
    head -n 1 x86_out.txt | grep -qF '(a 32-bit module: each edition a fresh simulated 64-bit machine running the x86 quorvane.exe under WOW64):' ||
      fail "the x86 module's check does not say how it ran: $(head -n 1 x86_out.txt)"
    grep -qF '    target             C:\Program Files (x86)\Ostry\e.exe' x86_out.txt || fail "no Program Files (x86) target: $(cat x86_out.txt)"
    ;;
  unusable)
    # Exit 2 with a clear message; gdfpack refuses to pack the same with the
    # same message, unless --force.
    printf '<?xml version="1.0"?>\n<GameDefinitionFile>\n  <GameDefinition>\n    <Name>Broken</Nme>\n' >broken.xml
    "$gdfpack" check broken.xml >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "broken.xml: not exit status 2"
    grep -q "not well-formed XML at line 4, column " err.txt || fail "broken.xml: no line and column: $(cat err.txt)"
    message=$(sed 's/^gdfpack check: //' err.txt)
    "$gdfpack" broken.xml -o broken.dll >out.txt 2>err.txt
    [ $? -ne 0 ] || fail "broken.xml was packed"
    [ ! -e broken.dll ] || fail "broken.xml left a module"
    grep -qF "$message" err.txt || fail "packing gives another message: $(cat err.txt) / $message"
    "$gdfpack" broken.xml -o broken.dll --force || fail "--force did not pack"
    cmp -s <("$gdfpack" check broken.dll 2>&1 >/dev/null) <(printf '%s\n' "gdfpack check: $message" | sed "s/'broken.xml'/'broken.dll'/") ||
      fail "the module of broken.xml is not refused the same way: $("$gdfpack" check broken.dll 2>&1)"

    printf '<?xml version="1.0"?>\n<Game>\n  <GameDefinition/>\n</Game>\n' >root.xml
    "$gdfpack" check root.xml >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "root.xml: not exit status 2"
    grep -q "the root element is 'Game' (line 2), not GameDefinitionFile" err.txt || fail "root.xml: $(cat err.txt)"
    "$gdfpack" root.xml -o root.dll >out.txt 2>err.txt && fail "root.xml was packed"

    "$gdfpack" check --help >out.txt 2>err.txt || fail "check --help failed"
    grep -q '^Usage: gdfpack check' out.txt || fail "check --help printed no usage"
    "$gdfpack" check >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "check without a file: not exit status 2"
    "$gdfpack" check a.xml b.xml >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "check with two files: not exit status 2"

    # Nesting too deep, named without the parser library's own option.
    { printf '<?xml version="1.0"?>\n<GameDefinitionFile>'; for i in $(seq 300); do printf '<a>'; done
      for i in $(seq 300); do printf '</a>'; done; printf '</GameDefinitionFile>\n'; } >deep.xml
    "$gdfpack" check deep.xml >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "deep.xml: not exit status 2"
    grep -q 'elements are nested deeper than the XML reader takes' err.txt || fail "deep.xml: $(cat err.txt)"
    grep -q 'XML_PARSE_HUGE' err.txt && fail "deep.xml names the library's option: $(cat err.txt)"
    # UTF-32 is named as such, with or without a byte order mark.
    printf '<?xml version="1.0"?><GameDefinitionFile/>' | iconv -f UTF-8 -t UTF-32 >utf32.xml
    printf '<?xml version="1.0"?><GameDefinitionFile/>' | iconv -f UTF-8 -t UTF-32LE >utf32le.xml
    for file in utf32.xml utf32le.xml; do
      "$gdfpack" check $file >out.txt 2>err.txt
      [ $? -eq 2 ] || fail "$file: not exit status 2"
      grep -q 'is UTF-32, which the XML reader does not take' err.txt || fail "$file: $(cat err.txt)"
    done

    : >empty.xml
    "$gdfpack" check empty.xml >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "empty.xml: not exit status 2"
    grep -q 'is empty' err.txt || fail "empty.xml: $(cat err.txt)"
    "$gdfpack" check no-such.xml >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "no-such.xml: not exit status 2"
    grep -q 'no-such.xml' err.txt || fail "no-such.xml: $(cat err.txt)"
    printf 'MZ this is no module' >fake.dll
    "$gdfpack" check fake.dll >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "fake.dll: not exit status 2"
    grep -q 'without a GDF' err.txt || fail "fake.dll: $(cat err.txt)"
    ;;
  verbose)
    # --verbose adds each edition's own run log, and nothing else: the route
    # it took and its exit status, per edition.
    "$gdfpack" check "$source/samples/demo_game.xml" >plain.txt 2>err.txt || fail "plain: $(cat err.txt)"
    "$gdfpack" check "$source/samples/demo_game.xml" --verbose >verbose.txt 2>err.txt ||
      fail "verbose: $(cat verbose.txt err.txt)"
    sed '/^  the tool.s log (-log):$/d;/^    [=0-9CWP]/d' verbose.txt | sed 's/{[0-9A-F-]\{36\}}/{ID}/g' >stripped.txt
    sed 's/{[0-9A-F-]\{36\}}/{ID}/g' plain.txt | diff - stripped.txt >diff.txt ||
      fail "--verbose changes more than the logs: $(cat diff.txt)"
    for row in 'xp|Route: no Games Explorer, upgrade registry entry and task shortcuts' \
      'vista|Route: Games Explorer, IGameExplorer, with the tool'"'"'s task shortcuts' \
      'win7|Route: Games Explorer, IGameExplorer2' \
      'win10|Route: no Games Explorer, upgrade registry entry and task shortcuts'; do
      edition=${row%%|*}
      sed -n "/^$edition: /,/^\$/p" verbose.txt >section.txt
      status=$(sed -n '1s/.*; exit status //p' section.txt)
      grep -q '^  the tool.s log (-log):$' section.txt || fail "$edition: no log: $(cat section.txt)"
      grep -q '^    ==== Quorvane ' section.txt || fail "$edition: no log header: $(cat section.txt)"
      grep -qF "  ${row#*|}" section.txt || fail "$edition: the log names no route: $(cat section.txt)"
      [ "$(grep -c '  Exit status ' section.txt)" -eq 1 ] &&
        grep -q "  Exit status $status\$" section.txt ||
        fail "$edition: the log does not end with exit status $status: $(cat section.txt)"
    done
    ;;
  signature)
    # The Signature line and the rating warning: a module of a GDF with a
    # rating, unsigned (the warning) and signed with samples/signing/sign.sh
    # and a throwaway certificate (signed, no warning); a module without a
    # rating (no warning); a GDF file; a module whose certificate table
    # holds no signature (damaged).  None changes the exit status.
    bash "$source/tests/signing/make_certificate.sh" certificate || fail "no throwaway certificate"
    rating='<Ratings><Rating ratingSystemID="{768BD93D-63BE-46A9-8994-0B53C4B5248F}" ratingID="{85D0D7D7-F5B2-4D5A-8C0C-0A5A4F1A5E3E}"/></Ratings>'
    gdf unrated.xml "$primary</Play>"
    sed "s|    <Name>Check</Name>|    <Name>Check</Name>\n    $rating|" unrated.xml >rated.xml
    grep -q '<Rating ' rated.xml || fail "no rating in rated.xml"
    warning='Warning: the GDF declares a rating and the module is not signed: Games Explorer ignores ratings information in unsigned files'
    for gdf_file in rated unrated; do
      "$gdfpack" "$gdf_file.xml" -o "$gdf_file.dll" || fail "packing $gdf_file.xml"
    done
    cp rated.dll signed.dll
    bash "$source/samples/signing/sign.sh" --cert certificate/signer.pem \
      --key certificate/signer.key --ca certificate/ca.pem signed.dll >/dev/null ||
      fail "sign.sh signed.dll"
    # A certificate table of 8 bytes (a WIN_CERTIFICATE header, no signature).
    /usr/bin/python3 - rated.dll damaged.dll <<'PY' || fail "making damaged.dll"
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
magic = struct.unpack_from("<H", data, pe + 24)[0]
directory = pe + 24 + (112 if magic == 0x20B else 96) + 4 * 8
while len(data) % 8:
    data.append(0)
struct.pack_into("<II", data, directory, len(data), 8)
data += struct.pack("<IHH", 8, 0x0200, 0x0002)
open(sys.argv[2], "wb").write(bytes(data))
PY
    # FILE | the Signature line (its start) | whether the warning follows
    while IFS='|' read -r file signature warned; do
      "$gdfpack" check "$file" >out.txt 2>err.txt
      status=$?
      [ "$status" -eq 0 ] || fail "$file: exit status $status: $(cat out.txt err.txt)"
      grep -q "^Signature: $signature" out.txt || fail "$file: no 'Signature: $signature' in: $(cat out.txt)"
      [ "$(grep -c '^Signature: ' out.txt)" -eq 1 ] || fail "$file: not one Signature line: $(cat out.txt)"
      if [ "$warned" = yes ]; then
        grep -qF "$warning" out.txt || fail "$file: no rating warning in: $(cat out.txt)"
      elif grep -q '^Warning: the GDF declares a rating' out.txt; then
        fail "$file: a rating warning: $(cat out.txt)"
      fi
    done <<'TABLE'
rated.dll|none: the module is not signed|yes
signed.dll|the module is signed (Authenticode|no
unrated.dll|none: the module is not signed|no
damaged.dll|damaged: |yes
rated.xml|none: a GDF file|yes
unrated.xml|none: a GDF file|no
TABLE
    ;;
  sample)
    # The preview of the sample game against what scripts/run.sh's steps
    # leave on each edition: the same exit status and the same shortcuts
    # (the instance ID aside, new on every machine).
    folder='C:\Games\Lanterns of Ostry'
    "$gdfpack" check "$source/samples/demo_game.xml" --folder "$folder" >check.txt 2>err.txt
    status=$?
    [ "$status" -eq 0 ] || fail "the sample gives exit status $status: $(cat check.txt err.txt)"
    grep -qx 'Problems: none: every task is made as written.' check.txt || fail "$(cat check.txt)"
    ids='s/{[0-9A-F-]\{36\}}/{ID}/g'
    for edition in xp vista win7 win10; do
      run_sample "$edition" "$quorvane"
      # The shortcuts in the common task folders (XP's below All Users), as show lists them.
      sed -n '/^Game task folders:/,$p' show.txt | sed 1d |
        awk '/^$/ { exit } /^  [^ ]/ { keep = ($0 ~ /^  C:\\(ProgramData|Documents and Settings\\All Users)\\/) } keep' |
        sed "$ids" >run_$edition.txt
      sed -n "/^$edition: /,/^\$/p" check.txt >section.txt
      grep -q "; exit status $run_status\$" section.txt ||
        fail "$edition: the run exits $run_status, the preview says: $(head -n 1 section.txt)"
      # Windows 7's own tasks, as the preview and show (below the registration) tell them.
      explorer_tasks='/^ *tasks the Games Explorer shows, read from the GDF:$/,/^ {0,3}[^ ]|^ {4}[^ ]/'
      awk "$explorer_tasks" section.txt | grep '^    \|tasks the' >tasks_preview.txt
      sed -n '/^Games Explorer registrations:/,/^$/p' show.txt | awk "$explorer_tasks" |
        grep '^      \|tasks the' | sed 's/^  //' >tasks_run.txt
      diff tasks_preview.txt tasks_run.txt >diff.txt ||
        fail "$edition: Windows 7's tasks in the preview differ from show's: $(cat diff.txt)"
      if [ "$edition" = win7 ]; then
        grep -q '^  tasks the Games Explorer shows' section.txt || fail "win7: no Games Explorer tasks: $(cat section.txt)"
      elif [ -s tasks_preview.txt ]; then
        fail "$edition: Games Explorer tasks on an edition that does not show them: $(cat section.txt)"
      fi
      preview_shortcuts "$edition" >preview_$edition.txt
      [ -s run_$edition.txt ] || [ "$edition" = win7 ] || fail "$edition: the run made no shortcut"
      diff preview_$edition.txt run_$edition.txt >diff.txt ||
        fail "$edition: the preview differs from the run: $(cat diff.txt)"
    done
    grep -qx 'win7: IGameExplorer2::InstallGame (the Games Explorer keeps the tasks); exit status 0' check.txt ||
      fail "win7 mechanism: $(cat check.txt)"
    grep -qx 'vista: IGameExplorer::AddGame, then the tool'"'"'s task shortcuts; exit status 0' check.txt ||
      fail "vista mechanism"
    grep -qx 'xp: an upgrade entry under GamesToFindOnWindowsUpgrade, then the tool'"'"'s task shortcuts; exit status 0' check.txt ||
      fail "xp mechanism"
    grep -qx 'win10: an upgrade entry under GamesToFindOnWindowsUpgrade, then the tool'"'"'s task shortcuts; exit status 0' check.txt ||
      fail "win10 mechanism"
    ;;
  languages)
    # Every language of a two-language module: who sees each GDF, what the
    # Games Explorer shows of it, its box art; and a language that cannot be
    # read is a problem of its own.
    sample_module sample.dll
    "$gdfpack" check sample.dll >out.txt 2>err.txt
    status=$?
    [ "$status" -eq 0 ] || fail "the sample's module: exit status $status: $(cat out.txt err.txt)"
    sed -n '/^The GDF in each language/,/^Signature: /p' out.txt >languages.txt
    for line in \
      'neutral: the GDF a player whose Windows is in a language without a GDF of its own sees (en-US, for one)' \
      'de-DE: the GDF a player whose Windows is in de-DE sees' \
      '  name                      Lanterns of Ostrý' \
      '  name                      Die Laternen von Ostrý' \
      '  genres                    Abenteuer, Denkspiel' \
      '  developers                Lantern Works <https://www.example.com/lantern-works>' \
      '  Windows Experience Index  minimum 2.0, recommended 3.5' \
      '  game executables          Bin\ostry.exe, Tools\editor.exe' \
      '    play 1  Im Fenster spielen: Bin\ostry.exe -windowed -width 1280 -height 720' \
      '    support 2  Gemeinsame Launcher-Einstellungen: Common Files\Lantern Works\launcher.exe --settings'; do
      grep -qxF -- "$line" languages.txt || fail "the sample's module: no line '$line' in: $(cat languages.txt)"
    done
    [ "$(grep -cxF '  box art                   PNG, 256 × 256' languages.txt)" -eq 2 ] ||
      fail "the sample's module: not two box art lines: $(cat languages.txt)"
    # Its warnings: the German player's GDF read differently by the tool,
    # and the support tasks Windows 7 does not show, two in each language.
    grep -qF 'Warning: for a player whose Windows is in de-DE the Games Explorer shows the de-DE GDF, but the tool reads the neutral GDF' out.txt ||
      fail "the sample's module: no readers' warning: $(cat out.txt)"
    [ "$(grep -c '^Warning: ' out.txt)" -eq 5 ] || fail "the sample's module: not five warnings: $(grep '^Warning' out.txt)"

    # Every language tagged, US English among them: the readers agree.
    "$gdfpack" en-US="$source/samples/demo_game.xml" de-DE="$source/samples/demo_game_de.xml" \
      --thumbnail en-US="$source/samples/box_art.png" --thumbnail de-DE="$source/samples/box_art_de.png" \
      -o tagged.dll || fail "packing tagged.dll"
    "$gdfpack" check tagged.dll >out.txt 2>err.txt || fail "tagged.dll: $(cat out.txt err.txt)"
    grep -q 'but the tool reads' out.txt && fail "tagged.dll: a readers' warning: $(cat out.txt)"
    grep -qxF 'en-US: the GDF a player whose Windows is in en-US sees' out.txt || fail "tagged.dll: $(cat out.txt)"

    # A German GDF that is not well-formed (packed with --force).
    printf '<?xml version="1.0"?>\n<GameDefinitionFile><GameDefinition>\n' >broken_de.xml
    "$gdfpack" "$source/samples/demo_game.xml" de-DE=broken_de.xml --force -o broken.dll || fail "packing broken.dll"
    "$gdfpack" check broken.dll >out.txt 2>err.txt
    [ $? -eq 1 ] || fail "broken.dll: not exit status 1: $(cat out.txt err.txt)"
    grep -q '^  not readable: not well-formed XML at line 3, column ' out.txt || fail "broken.dll: $(cat out.txt)"
    grep -q '^  the de-DE GDF cannot be read (not well-formed XML at line 3, column [0-9]*: .*): the Games Explorer of a player whose Windows is in de-DE cannot read the game from it; correct it$' out.txt ||
      fail "broken.dll: no problem: $(cat out.txt)"

    # A GDF file's box art comes from --thumbnail; a module has its own.
    "$gdfpack" check "$source/samples/demo_game.xml" --thumbnail "$source/samples/box_art.png" >out.txt 2>err.txt ||
      fail "--thumbnail: $(cat out.txt err.txt)"
    grep -qxF '  box art                   PNG, 256 × 256' out.txt || fail "--thumbnail: $(cat out.txt)"
    "$gdfpack" check sample.dll --thumbnail "$source/samples/box_art.png" >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "--thumbnail with a module: not exit status 2"
    grep -q -- "--thumbnail is for a GDF file: 'sample.dll' is a module, which holds its own box art" err.txt ||
      fail "--thumbnail with a module: $(cat err.txt)"
    "$gdfpack" check "$source/samples/demo_game.xml" --thumbnail a.png --thumbnail b.png >out.txt 2>err.txt
    [ $? -eq 2 ] && grep -q -- '--thumbnail is given twice' err.txt || fail "two --thumbnail: $(cat err.txt)"
    "$gdfpack" check "$source/samples/demo_game.xml" --thumbnail no-such.png >out.txt 2>err.txt
    [ $? -eq 2 ] && grep -q 'no-such.png' err.txt || fail "a missing --thumbnail: $(cat err.txt)"
    ;;
  warnings)
    # Each warning on a small fixture, through the command line, its line
    # naming what the player sees and what to change; none changes the exit
    # status.  The sample with its box art gives only the two support tasks
    # it shows on purpose.
    gdf small.xml "$primary</Play>"
    png 256 256 >art256.png
    png 512 256 >art512.png
    printf 'not an image' >art.txt
    sed 's|    <Name>Check</Name>||' small.xml >noname.xml
    sed 's| gameID="[^"]*"||' small.xml >noid.xml
    sed 's|{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}|{00000000-0000-0000-0000-000000000001}|' small.xml >other.xml
    gdf file_support.xml "$primary</Play><Support><Task index=\"0\" name=\"Manual\"><FileTask path=\"m.txt\"/></Task></Support>"
    "$gdfpack" en-US=small.xml de-DE=other.xml --thumbnail en-US=art256.png --force -o ids.dll || fail "packing ids.dll"
    "$gdfpack" small.xml de-DE=small.xml --thumbnail art256.png -o neutral.dll || fail "packing neutral.dll"
    # ARGUMENTS | the warning's start
    while IFS='|' read -r arguments warning; do
      # shellcheck disable=SC2086
      "$gdfpack" check $arguments >out.txt 2>err.txt
      status=$?
      [ "$status" -eq 0 ] || fail "$arguments: exit status $status: $(cat out.txt err.txt)"
      grep -qF -- "Warning: $warning" out.txt || fail "$arguments: no 'Warning: $warning' in: $(cat out.txt)"
      [ "$(grep -c '^Warning: ' out.txt)" -eq 1 ] || fail "$arguments: more than that warning: $(grep '^Warning' out.txt)"
    done <<'TABLE'
small.xml|no box art is given (--thumbnail IMAGE): the Games folder has no picture of the game to show on its tile or beside its details; pack the box art with the GDF
small.xml --thumbnail art.txt|the box art of the neutral GDF is in none of the formats the Games Explorer takes (BMP, GIF, JPEG, Exif, PNG, TIFF): the Games folder shows no picture of the game with it; save it as a PNG
small.xml --thumbnail art512.png|the box art of the neutral GDF is 512 × 256 pixels: the Games folder fits it into a 256 × 256 tile
noname.xml --thumbnail art256.png|the neutral GDF has no Name (or an empty one), which the GDF schema requires: the Games folder has no name to show under the box art
noid.xml --thumbnail art256.png|the neutral GDF has no gameID on GameDefinition, which the GDF schema requires
ids.dll|the en-US GDF has gameID {3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}, the de-DE GDF gameID {00000000-0000-0000-0000-000000000001}: the gameID "uniquely identifies your game title to Games Explorer"
neutral.dll|for a player whose Windows is in de-DE the Games Explorer shows the de-DE GDF, but the tool reads the neutral GDF
file_support.xml --thumbnail art256.png|support task "Manual" (index "0") of the neutral GDF is not shown on Windows 7
TABLE
    "$gdfpack" check small.xml --thumbnail art256.png >out.txt 2>err.txt || fail "small.xml with box art: $(cat out.txt err.txt)"
    grep -q '^Warning' out.txt && fail "small.xml with box art: a warning: $(cat out.txt)"
    "$gdfpack" check "$source/samples/demo_game.xml" --thumbnail "$source/samples/box_art.png" >out.txt 2>err.txt ||
      fail "the sample: $(cat out.txt err.txt)"
    grep '^Warning: ' out.txt | sed 's/ is not shown on Windows 7.*//' >warnings.txt
    printf '%s\n' 'Warning: support task "Read me" (index "0") of the neutral GDF' \
      'Warning: support task "Shared launcher settings" (index "2") of the neutral GDF' >expected.txt
    diff expected.txt warnings.txt >diff.txt || fail "the sample's warnings: $(cat diff.txt)"
    ;;
  strict)
    # --strict: a warning makes the exit status 1; without one, 0; a
    # problem, 1 as ever.
    gdf small.xml "$primary</Play>"
    png 256 256 >art256.png
    gdf problem.xml "$primary<Task index=\"1\" name=\"Empty\"/></Play>"
    # ARGUMENTS | exit status
    while IFS='|' read -r arguments want; do
      # shellcheck disable=SC2086
      "$gdfpack" check $arguments >out.txt 2>err.txt
      status=$?
      [ "$status" -eq "$want" ] || fail "$arguments: exit status $status, not $want: $(cat out.txt err.txt)"
    done <<'TABLE'
small.xml|0
small.xml --strict|1
small.xml --thumbnail art256.png --strict|0
--strict small.xml --thumbnail art256.png|0
problem.xml --thumbnail art256.png|1
problem.xml --thumbnail art256.png --strict|1
TABLE
    ;;
  html)
    # The page: self-contained, every text from the GDF escaped, each
    # edition and language drawn, the box art inline as packed.
    sample_module sample.dll
    "$gdfpack" check sample.dll --html page.html >out.txt 2>err.txt
    status=$?
    [ "$status" -eq 0 ] || fail "--html: exit status $status: $(cat out.txt err.txt)"
    grep -qxF 'Page: page.html' out.txt || fail "--html: no Page line: $(cat out.txt)"
    grep -qF "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:;" page.html ||
      fail "no Content-Security-Policy"
    grep -Eq '(src|href|action|srcset|poster)="(https?:|//|file:)' page.html &&
      fail "a reference that fetches: $(grep -Eo '(src|href)="[a-z]*:[^"]{0,40}' page.html | head)"
    grep -q '<script' page.html && fail "a script in the page"
    for art in box_art.png box_art_de.png; do
      [ "$(grep -o "data:image/png;base64,$(base64 -w0 "$source/samples/$art")\"" page.html | wc -l)" -eq 2 ] ||
        fail "$art is not inline twice (Windows 7, Vista)"
    done
    for text in '<h2>A player whose Windows is in en-US: the neutral GDF</h2>' \
      '<h2>A player whose Windows is in de-DE: the de-DE GDF</h2>' \
      '<div class="name">Lanterns of Ostrý</div>' '<div class="name">Die Laternen von Ostrý</div>' \
      '<h3>Windows 7</h3>' '<h3>Windows Vista</h3>' '<h3>Windows XP</h3>' '<h3>Windows 10 (1803 on) and 11</h3>' \
      'Nothing is shown: Windows XP has no Games folder.' \
      'Nothing is shown: Windows 10 (1803 on) and 11 have no Games Explorer.' \
      '<li class="primary">Play<span class="runs">C:\Games\Game\Bin\ostry.exe -fullscreen</span></li>' \
      'Im Fenster spielen' 'Liesmich' 'Lantern Works on the web' \
      'The tasks Windows 7&#39;s Games Explorer reads from the de-DE GDF (2 more it does not show: see the warnings).' \
      'The task shortcuts the tool wrote, named from the neutral GDF.'; do
      grep -qF -- "$text" page.html || fail "the page lacks: $text"
    done
    # The German player's Vista menu is the tool's, named from the neutral
    # GDF: its shortcuts are English.
    sed 's/<h[23]>/\n&/g' page.html >lines.html
    sed -n '/A player whose Windows is in de-DE/,$p' lines.html | sed -n '/^<h3>Windows Vista/,/^<h3>Windows XP/{/^<h3>Windows XP/!p}' >vista_de.html
    grep -qF '>Read me<' vista_de.html && ! grep -qF '>Liesmich<' vista_de.html ||
      fail "the German Vista menu is not the tool's English one: $(cat vista_de.html)"
    # The readers' warning stands beside the German entries where the
    # tool's shortcuts are the tasks, not beside Windows 7's.
    sed -n '/A player whose Windows is in de-DE/,$p' lines.html | sed -n '/^<h3>Windows 7/,/^<h3>Windows Vista/{/^<h3>Windows Vista/!p}' >win7_de.html
    grep -q 'but the tool reads' win7_de.html && fail "the readers' warning beside Windows 7"
    grep -q 'but the tool reads' vista_de.html || fail "no readers' warning beside Vista"

    # Every text from the GDF escaped; a link is text, never a reference.
    gdf hostile.xml "$primary</Play><Support><Task index=\"0\" name=\"&lt;img src=x onerror=alert(2)&gt;\"><URLTask Link=\"https://evil.example/&quot;&gt;\"/></Task></Support>"
    sed -i 's|<Name>Check</Name>|<Name>\&lt;script\&gt;alert(1)\&lt;/script\&gt; \&amp;quot;</Name><Developers><Developer URI="https://dev.example/">D</Developer></Developers>|' hostile.xml
    # (Its task's name is one Windows refuses as a file name: a problem, exit status 1, and the
    # page written all the same.)
    "$gdfpack" check hostile.xml --html hostile.html >out.txt 2>err.txt
    [ $? -eq 1 ] && [ -s hostile.html ] || fail "hostile.xml: $(cat out.txt err.txt)"
    grep -q '<script\|<img src=x' hostile.html && fail "hostile.xml: markup from the GDF in the page"
    grep -qF '&lt;script&gt;alert(1)&lt;/script&gt; &amp;quot;' hostile.html ||
      fail "hostile.xml: the name not escaped: $(grep -o 'class="name">[^<]*' hostile.html)"
    grep -qF '&lt;img src=x onerror=alert(2)&gt;' hostile.html || fail "hostile.xml: the task not escaped"
    grep -Eq '(src|href)="https?:' hostile.html && fail "hostile.xml: a link became a reference"

    # Refused: the page over the file checked, twice, or where it cannot be written.
    cp sample.dll kept.dll
    "$gdfpack" check sample.dll --html sample.dll >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "--html over the module: not exit status 2"
    cmp -s sample.dll kept.dll || fail "--html over the module changed it"
    "$gdfpack" check sample.dll --html a.html --html b.html >out.txt 2>err.txt
    [ $? -eq 2 ] && grep -q -- '--html is given twice' err.txt || fail "two --html: $(cat err.txt)"
    "$gdfpack" check sample.dll --html no-such-folder/page.html >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "--html in a missing folder: not exit status 2"
    [ -s err.txt ] || fail "--html in a missing folder: no message"
    ;;
  per_user)
    # --per-user: quorvane-user run by a standard user on each edition, the game read
    # back from the current user's places.  The sample's preview against what quorvane-user
    # leaves on each edition (the same exit status and shortcuts, all below the user's
    # local application data), each edition's per-user mechanism, and the page saying so.
    [ -x "$quorvane_user" ] || fail "no quorvane-user given: '$quorvane_user'"
    folder='C:\Games\Lanterns of Ostry'
    "$gdfpack" check "$source/samples/demo_game.xml" --folder "$folder" --per-user --html page.html >check.txt 2>err.txt
    status=$?
    [ "$status" -eq 0 ] || fail "the sample gives exit status $status: $(cat check.txt err.txt)"
    head -n 1 check.txt | grep -qxF "What $source/samples/demo_game.xml gives when quorvane-user installs it for the current user from $folder (each edition a fresh simulated machine, run by a standard user):" ||
      fail "the heading: $(head -n 1 check.txt)"
    user_folder='^  C:\\(users\\[^\\]*\\AppData\\Local|Documents and Settings\\[^\\]*\\Local Settings\\Application Data)\\Microsoft\\Windows\\GameExplorer\\{'
    # EDITION | its mechanism
    while IFS='|' read -r edition mechanism; do
      grep -qxF "$edition: $mechanism; exit status 0" check.txt ||
        fail "$edition: not '$mechanism': $(grep "^$edition: " check.txt)"
      run_sample "$edition" "$quorvane_user" --standard-user
      [ "$run_status" -eq 0 ] || fail "$edition: quorvane-user exits $run_status"
      sed -n '/^Game task folders:/,$p' show.txt | sed 1d | awk '/^$/ { exit } /^  [^ ]/ { keep = 1 } keep' |
        grep -v '^  (none)$' | sed 's/{[0-9A-F-]\{36\}}/{ID}/g' >run.txt
      preview_shortcuts "$edition" >preview.txt
      [ -s preview.txt ] || [ "$edition" = win7 ] || fail "$edition: no shortcut in the preview"
      grep '^  C:' preview.txt | grep -Ev "$user_folder" &&
        fail "$edition: a shortcut outside the user's task folders"
      diff preview.txt run.txt >diff.txt || fail "$edition: the preview differs from the run: $(cat diff.txt)"
    done <<'TABLE'
xp|a per-user upgrade entry under HKEY_CURRENT_USER's GamesToFindOnWindowsUpgrade, then the tool's task shortcuts
vista|IGameExplorer::AddGame for the current user, then the tool's task shortcuts
win7|IGameExplorer2::InstallGame for the current user (the Games Explorer keeps the tasks)
win10|a per-user upgrade entry under HKEY_CURRENT_USER's GamesToFindOnWindowsUpgrade, then the tool's task shortcuts
TABLE
    grep -qx 'Problems: none: every task is made as written.' check.txt || fail "$(cat check.txt)"
    for text in "gives when quorvane-user installs it for the current user from $folder, each edition a fresh simulated machine where a standard user runs it;" \
      'IGameExplorer2::InstallGame for the current user (the Games Explorer keeps the tasks); exit status 0' \
      'a per-user upgrade entry under HKEY_CURRENT_USER&#39;s GamesToFindOnWindowsUpgrade (the Games Explorer'; do
      grep -qF -- "$text" page.html || fail "the page lacks: $text"
    done

    # A 32-bit module: the x86 quorvane-user.exe under WOW64, said so; its shortcuts read.
    "$gdfpack" "$source/samples/demo_game.xml" -o x86.dll --machine x86 || fail "packing for x86 failed"
    "$gdfpack" check x86.dll --per-user >x86.txt 2>err.txt || fail "x86.dll: $(cat x86.txt err.txt)"
    head -n 1 x86.txt | grep -qF '(a 32-bit module: each edition a fresh simulated 64-bit machine running the x86 quorvane-user.exe under WOW64, run by a standard user):' ||
      fail "x86.dll: the heading: $(head -n 1 x86.txt)"
    grep -qF '    target             C:\Program Files (x86)\Common Files\Lantern Works\launcher.exe' x86.txt ||
      fail "x86.dll: no Common Files (x86) target: $(cat x86.txt)"

    # Without quorvane-user beside it, gdfpack says so (exit status 2).
    mkdir alone
    cp "$gdfpack" alone/gdfpack
    ln -s "$quorvane" alone/quorvane
    alone/gdfpack check "$source/samples/demo_game.xml" --per-user >out.txt 2>err.txt
    [ $? -eq 2 ] || fail "no quorvane-user: not exit status 2: $(cat out.txt err.txt)"
    grep -qF "gdfpack check: the native quorvane-user is not beside gdfpack ($PWD/alone/quorvane-user)" err.txt ||
      fail "no quorvane-user: $(cat err.txt)"
    ;;
  per_user_failing)
    # A module that fails is reported with --per-user as without it: the same problems,
    # in the Games Explorer's words (asked for the current user's registration, which a
    # standard user may make), and the same exit status.
    printf '<?xml version="1.0"?>\n<GameDefinitionFile><GameDefinition gameID="3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853"><Name>B</Name></GameDefinition></GameDefinitionFile>\n' >braces.xml
    printf '<?xml version="1.0"?>\n<GameDefinitionFile><!-- first --><GameDefinition gameID="{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}"><Name>C</Name></GameDefinition></GameDefinitionFile>\n' >comment.xml
    for file in braces.xml comment.xml; do
      "$gdfpack" check "$file" >all.txt 2>err.txt
      [ $? -eq 1 ] || fail "$file: not exit status 1: $(cat all.txt err.txt)"
      "$gdfpack" check "$file" --per-user >user.txt 2>err.txt
      [ $? -eq 1 ] || fail "$file --per-user: not exit status 1: $(cat user.txt err.txt)"
      grep -qx 'vista: nothing registered; exit status 1' user.txt || fail "$file --per-user: $(cat user.txt)"
      diff <(sed -n '/^Problems/,$p' all.txt) <(sed -n '/^Problems/,$p' user.txt) >diff.txt ||
        fail "$file: --per-user reports otherwise: $(cat diff.txt)"
    done
    grep -qF '  on vista, win7: the game is not registered (exit status 1): the Games Explorer finds no GameDefinition element' user.txt ||
      fail "comment.xml --per-user: $(cat user.txt)"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
