#!/usr/bin/env bash
# cmake --install into a temporary prefix whose path holds a blank: the
# programs, the desktop entry (valid, naming the installed program), the
# icons, the man page; the installed programs start and keep their settings in
# the user's data folder, not in the prefix.
set -euo pipefail
BUILD="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
PREFIX="$T/pre fix"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >"$T/install.log" 2>&1 || { cat "$T/install.log"; fail "cmake --install"; }
for f in bin/orv-system bin/orvctl; do [ -x "$PREFIX/$f" ] || fail "$f not installed"; done
for f in share/icons/hicolor/scalable/apps/orv-system.svg share/icons/hicolor/48x48/apps/orv-system.png \
         share/icons/hicolor/256x256/apps/orv-system.png share/man/man1/orv-system.1 \
         share/mime/packages/orv-system.xml; do
  [ -s "$PREFIX/$f" ] || fail "$f not installed"
done

ENTRY="$PREFIX/share/applications/orv-system.desktop"
grep -qxF "Exec=\"$PREFIX/bin/orv-system\" %f" "$ENTRY" || fail "Exec line: $(grep ^Exec "$ENTRY")"
grep -qxF "Categories=Graphics;Photography;Viewer;" "$ENTRY" || fail "categories"
grep -qxF "Icon=orv-system" "$ENTRY" || fail "icon"
if command -v desktop-file-validate >/dev/null; then
  out="$(desktop-file-validate "$ENTRY" 2>&1)" || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
else
  echo "desktop-file-validate not installed (desktop-file-utils): validation skipped"
fi

"$PREFIX/bin/orv-system" --version | grep -q '^ORV-System [0-9]' || fail "--version"
# The camera RAW decoder lies beside the program, where it is looked for.
[ -x "$PREFIX/bin/orv-rawdecode" ] || fail "orv-rawdecode not installed beside orv-system"
"$PREFIX/bin/orv-system" --help | grep -q -- '-nodb' || fail "--help"

# Installed, with no ORV_HOME: the archive goes to ~/.local/share/orv-system.
USERHOME="$T/home"
mkdir -p "$USERHOME"
env -u ORV_HOME HOME="$USERHOME" "$PREFIX/bin/orvctl" ensure-default-archive >/dev/null \
  || fail "orvctl ensure-default-archive from the prefix"
[ -s "$USERHOME/.local/share/orv-system/archive.fdb" ] || fail "archive not in the user's data folder"
[ ! -e "$PREFIX/bin/database.ini" ] || fail "settings written into the prefix"

# The window starts from the prefix and keeps running until it is ended.
rc=0
env -u ORV_HOME HOME="$USERHOME" QT_QPA_PLATFORM=offscreen timeout 10 "$PREFIX/bin/orv-system" -nodb \
  >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 124 ] || fail "orv-system -nodb from the prefix ended with $rc"
ls "$PREFIX/bin" | grep -qv -e '^orv-system$' -e '^orvctl$' -e '^orv-rawdecode$' && fail "files written into $PREFIX/bin: $(ls "$PREFIX/bin")"
echo "installed and started from $PREFIX"
