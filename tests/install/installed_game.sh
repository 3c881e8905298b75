#!/usr/bin/env bash
# The installed game runs on its own: `cmake --install` into a temporary
# prefix, the prefix moved elsewhere, then the game started from an unrelated
# folder plays a scripted session on the installed assets, the designers' tool
# reads the save it wrote, and without its assets the game says where it
# looked (exit 3).
#   tests/install/installed_game.sh BUILD_DIR [CMAKE]
set -euo pipefail
build="$1"
cmake="${2:-cmake}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
unset CHIBICUP_ASSETS
fail() { echo "installed_game: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/usr" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install failed"; }
# Relocatable: nothing points back to where it was installed or built.
mv "$tmp/usr" "$tmp/moved"
p="$tmp/moved"
for f in bin/chibicup bin/chibicup-sim share/chibicup/assets/scenes/Main.json share/chibicup/assets/scenes/main/ui.json \
         share/chibicup/assets/fonts/glyphs.atlas \
         share/applications/chibicup.desktop share/icons/hicolor/256x256/apps/chibicup.png; do
  [ -e "$p/$f" ] || fail "$f is not installed"
done
grep -qx 'Exec=chibicup' "$p/share/applications/chibicup.desktop" || fail "the desktop entry does not start chibicup"
grep -qx 'Icon=chibicup' "$p/share/applications/chibicup.desktop" || fail "the desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$p/share/applications/chibicup.desktop" || fail "the desktop entry is not valid"
fi
[ "$(head -c 8 "$p/share/icons/hicolor/256x256/apps/chibicup.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the icon is not a PNG"

mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
"$p/bin/chibicup" --version | grep -q '^chibicup [0-9]' || fail "--version"
cat >start.txt <<'TXT'
wait 1.5
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/ObtainBox/Panel/Okay
wait 13.1
press Game/Screens/UnitPreview/Detail/Slot1
press Game/Screens/UnitPreview/Detail/Close
press Game/Screens/Units/Back
wait 1.2
dump
TXT
"$p/bin/chibicup" --headless --script start.txt --data-dir data --seed 4 --date 2026/03/07 >events.txt 2>err.txt ||
  { cat err.txt; fail "the scripted session failed"; }
grep -q '"event":"screen","name":"mainMenuUI","shown":true' events.txt || { cat events.txt; fail "no main menu"; }
grep -q '"event":"save"' events.txt || { cat events.txt; fail "no save"; }
[ -s data/Save.data ] || fail "no Save.data in the data folder"
# The installed glyph atlas measures the text: the dump's layout has its sizes.
grep -q '"textHeight"' events.txt || fail "no text sizes in the layout: the glyph atlas was not found"
"$p/bin/chibicup-sim" cups --cup 0 --save data/Save.data --count 2 --seed 1 >sim.txt 2>&1 ||
  { cat sim.txt; fail "chibicup-sim cups on the installed assets failed"; }

# A damaged glyph atlas: the session still plays, and the game says which file.
head -c 1000 "$p/share/chibicup/assets/fonts/glyphs.atlas" >"$tmp/cut.atlas"
mv "$tmp/cut.atlas" "$p/share/chibicup/assets/fonts/glyphs.atlas"
"$p/bin/chibicup" --headless --script start.txt --data-dir data3 --seed 4 --date 2026/03/07 >events.txt 2>err.txt ||
  { cat err.txt; fail "with a damaged glyph atlas the session failed"; }
grep -q "glyph atlas $p/share/chibicup/assets/fonts/glyphs.atlas is damaged" err.txt ||
  { cat err.txt; fail "a damaged glyph atlas is not reported"; }
grep -q '"event":"screen","name":"mainMenuUI","shown":true' events.txt || fail "damaged glyph atlas: no main menu"

rm -rf "$p/share/chibicup/assets"
set +e
"$p/bin/chibicup" --headless --script start.txt --data-dir data2 >/dev/null 2>err.txt
code=$?
set -e
[ "$code" -eq 3 ] || { cat err.txt; fail "no assets: exit $code, not 3"; }
grep -q "$p/share/chibicup/assets" err.txt || { cat err.txt; fail "no assets: the message does not say where it looked"; }
echo "installed_game: 1 passed, 0 failed"
