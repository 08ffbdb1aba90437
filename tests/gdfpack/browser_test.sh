#!/bin/bash
# The page of `gdfpack check --html` in a real browser: Debian's chromium,
# headless, opens the page the sample game's module gives and the test
# checks what a person would see: the box art drawn at its size, the name
# and every task of each menu, nothing cut off, and no request leaving the
# page.  It leaves the screenshot docs/gdf.md shows (check_sample.png).
#   browser_test.sh GDFPACK SOURCE_DIR SCRATCH
# Skipped (77) where chromium is not installed.
set -u
gdfpack=$1
source=$2
scratch=$3

chromium=$(command -v chromium || command -v chromium-browser)
if [ -z "$chromium" ]; then
  echo "SKIP: chromium is not installed (scripts/setup.sh installs it): the page is not opened in a browser"
  exit 77
fi

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1

fail() {
  echo "FAIL (browser): $*" >&2
  exit 1
}

"$gdfpack" en-US="$source/samples/demo_game.xml" de-DE="$source/samples/demo_game_de.xml" \
  --thumbnail en-US="$source/samples/box_art.png" --thumbnail de-DE="$source/samples/box_art_de.png" \
  --icon "$source/samples/ostry.ico" -o game_gdf.dll || fail "packing the sample's module"
"$gdfpack" check game_gdf.dll --folder 'C:\Games\Lanterns of Ostry' --html check_sample.html \
  >check.txt 2>&1 || fail "gdfpack check: $(cat check.txt)"

# browser ARGUMENTS...: headless chromium in a profile of its own, one
# window size for every view, so the probe measures what the screenshot shows.
browser() {
  local sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  rm -rf profile
  timeout 90 "$chromium" --headless "${sandbox[@]}" --user-data-dir="$PWD/profile" --disable-gpu \
    --hide-scrollbars --force-device-scale-factor=1 --window-size=1280,1100 \
    --no-first-run --disable-extensions --disable-background-networking "$@" 2>>browser.log
}

browser --screenshot="$PWD/check_sample.png" "file://$PWD/check_sample.html" >/dev/null ||
  fail "no screenshot: $(tail -n 5 browser.log)"
[ -s check_sample.png ] || fail "an empty screenshot"

# The probe: the same page, which may now run one script of the test's that
# records every fetch the page's policy refuses and what is laid out where.
# The policy is otherwise the page's own.
probe=$(cat <<'JS'
<script>
var refused = [];
document.addEventListener('securitypolicyviolation', function (e) {
  if (e.violatedDirective.indexOf('script-src') !== 0) refused.push(e.violatedDirective + ' ' + e.blockedURI);
});
window.addEventListener('load', function () {
  var out = [];
  out.push('refused ' + refused.length + ' ' + refused.join(' '));
  var fetched = performance.getEntriesByType('resource').filter(function (r) { return r.name.indexOf('data:') !== 0; });
  out.push('fetched ' + fetched.length + ' ' + fetched.map(function (r) { return r.name; }).join(' '));
  out.push('page ' + document.documentElement.scrollWidth + ' ' + window.innerWidth);
  document.querySelectorAll('img').forEach(function (img) {
    var r = img.getBoundingClientRect();
    out.push('image ' + img.complete + ' ' + img.naturalWidth + ' ' + img.naturalHeight + ' ' +
             Math.round(r.left) + ' ' + Math.round(r.top) + ' ' + Math.round(r.width) + ' ' + Math.round(r.height));
  });
  document.querySelectorAll('body *').forEach(function (el) {
    var style = getComputedStyle(el), r = el.getBoundingClientRect(), p = el.parentElement.getBoundingClientRect();
    if (style.display === 'none' || r.width === 0) return;
    var name = el.tagName.toLowerCase() + (el.className ? '.' + el.className : '');
    if (el.scrollWidth > el.clientWidth + 1 && el.clientWidth > 0) out.push('overflow ' + name + ' ' + el.scrollWidth + '>' + el.clientWidth);
    if (r.right > p.right + 1 || r.left < p.left - 1) out.push('outside ' + name);
  });
  document.querySelectorAll('section.language').forEach(function (language) {
    var who = language.querySelector('h2').textContent;
    language.querySelectorAll('section.edition').forEach(function (edition) {
      var items = [];
      edition.querySelectorAll('.menu li').forEach(function (li) {
        if (li.className !== 'separator') items.push(li.firstChild.textContent);
      });
      out.push('menu ' + who + ' | ' + edition.querySelector('h3').textContent + ' | ' + items.join(' ; '));
      out.push('tile ' + who + ' | ' + edition.querySelector('h3').textContent + ' | ' +
               Array.prototype.map.call(edition.querySelectorAll('.tile .name'), function (n) { return n.innerText; }).join(''));
    });
  });
  var pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = '\n' + out.join('\n') + '\n';
  document.body.appendChild(pre);
});
</script>
JS
)
PROBE=$probe /usr/bin/python3 - check_sample.html probe.html <<'PY' || fail "cannot make the probe"
import os, sys
page = open(sys.argv[1], encoding="utf-8").read()
page = page.replace("content=\"default-src 'none';", "content=\"default-src 'none'; script-src 'unsafe-inline';", 1)
page = page.replace('<meta charset="utf-8">', '<meta charset="utf-8">' + os.environ["PROBE"], 1)
open(sys.argv[2], "w", encoding="utf-8").write(page)
PY
grep -q "script-src 'unsafe-inline'" probe.html || fail "the probe's policy was not set"
browser --dump-dom "file://$PWD/probe.html" >dom.html || fail "no DOM: $(tail -n 5 browser.log)"
sed -n '/<pre id="probe">/,/<\/pre>/p' dom.html | sed '1d;$d' | sed 's/&amp;/\&/g; s/&lt;/</g; s/&gt;/>/g' >probe.txt
[ -s probe.txt ] || fail "the probe reported nothing: $(head -c 2000 dom.html)"

# No request left the page, and the DOM names nothing to fetch.
grep -qx 'refused 0 ' probe.txt || fail "the page tried to fetch: $(grep '^refused' probe.txt)"
grep -qx 'fetched 0 ' probe.txt || fail "the page fetched: $(grep '^fetched' probe.txt)"
sed '/<pre id="probe">/,$d' dom.html >page_dom.html
grep -Eiq '(src|href|action|srcset|poster|background)="(https?:|//|ftp:|file:)|url\(' page_dom.html &&
  fail "the DOM references something to fetch: $(grep -Eio '(src|href)="[a-z]+:[^"]{0,40}' page_dom.html | head -n 3)"

# Nothing cut off: no horizontal scrolling, nothing sticking out of its box.
read -r _ page_width window_width < <(grep '^page ' probe.txt)
[ "$page_width" -le "$window_width" ] || fail "the page is wider than the window: $page_width > $window_width"
grep -q '^\(overflow\|outside\) ' probe.txt && fail "cut off: $(grep '^\(overflow\|outside\) ' probe.txt)"

# The box art: each language's, on Windows 7 and Vista, decoded and drawn
# at its size, 256 x 256.
[ "$(grep -c '^image ' probe.txt)" -eq 4 ] || fail "not four box art images: $(grep '^image' probe.txt)"
grep '^image ' probe.txt | while read -r _ complete width height _ _ shown_width shown_height; do
  [ "$complete $width $height $shown_width $shown_height" = "true 256 256 256 256" ] ||
    fail "box art not drawn at 256 x 256: $complete $width $height, shown $shown_width x $shown_height"
done || exit 1

# The name under each tile, and each menu as the player sees it.
while IFS= read -r line; do
  grep -qxF -- "$line" probe.txt || fail "not shown: '$line' in: $(grep '^\(menu\|tile\) ' probe.txt)"
done <<'SHOWN'
tile A player whose Windows is in en-US: the en-US GDF | Windows 7 | Lanterns of Ostrý
tile A player whose Windows is in en-US: the en-US GDF | Windows Vista | Lanterns of Ostrý
tile A player whose Windows is in de-DE: the de-DE GDF | Windows 7 | Die Laternen von Ostrý
tile A player whose Windows is in de-DE: the de-DE GDF | Windows Vista | Die Laternen von Ostrý
menu A player whose Windows is in en-US: the en-US GDF | Windows 7 | Play ; Play windowed ; Level editor ; Lantern Works on the web
menu A player whose Windows is in en-US: the en-US GDF | Windows Vista | Play ; Play windowed ; Level editor ; Read me ; Lantern Works on the web ; Shared launcher settings
menu A player whose Windows is in de-DE: the de-DE GDF | Windows 7 | Play ; Im Fenster spielen ; Level-Editor ; Lantern Works im Web
menu A player whose Windows is in de-DE: the de-DE GDF | Windows Vista | Play ; Im Fenster spielen ; Level-Editor ; Liesmich ; Lantern Works im Web ; Gemeinsame Launcher-Einstellungen
menu A player whose Windows is in en-US: the en-US GDF | Windows XP | 
menu A player whose Windows is in en-US: the en-US GDF | Windows 10 (1803 on) and 11 | 
SHOWN

# The screenshot shows the first box art pixel for pixel where the page
# lays it out.
read -r _ _ _ _ left top _ _ < <(grep -m1 '^image ' probe.txt)
/usr/bin/python3 - check_sample.png "$source/samples/box_art.png" "$left" "$top" <<'PY' || fail "the screenshot does not show the box art at its size"
import sys
from PIL import Image
shot = Image.open(sys.argv[1]).convert("RGB")
art = Image.open(sys.argv[2]).convert("RGB")
left, top = int(sys.argv[3]), int(sys.argv[4])
drawn = shot.crop((left, top, left + 256, top + 256))
difference = sum(abs(a - b) for p, q in zip(drawn.getdata(), art.getdata()) for a, b in zip(p, q))
mean = difference / (256 * 256 * 3)
print("mean difference per channel: %.2f" % mean)
sys.exit(0 if mean < 4 else 1)
PY

# docs/gdf.md shows this screenshot: the committed one has its size.
/usr/bin/python3 - check_sample.png "$source/docs/images/check_sample.png" <<'PY' || fail "docs/images/check_sample.png is not this screenshot's size: copy check_sample.png from $scratch"
import sys
from PIL import Image
sys.exit(0 if Image.open(sys.argv[1]).size == Image.open(sys.argv[2]).size else 1)
PY
echo "PASS (browser): the screenshot is $scratch/check_sample.png"
