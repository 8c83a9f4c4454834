#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a desktop sees of it:
#   tests/install/check_install.sh BUILD_DIR SOURCE_DIR
# the desktop entry is valid and passes a file name that looks like switches as a name; the MIME
# database names video/x-vexa for a video with and without its extension, and the desktop
# database offers the player for it; both manual pages render without warnings and document
# every switch, command and option that the programs' help texts list; the uninstall removes
# every file again; a staged (DESTDIR) install leaves the databases alone.
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
# A locale that every system has, so that no tool warns about a missing one.
export LC_ALL=C.UTF-8

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate update-mime-database update-desktop-database xdg-mime mimetype \
            man groff; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
done

work=$(mktemp -d)
# The install writes its manifest into the build; the one of a real install is put back.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$work/manifest.saved"
restore() {
  if [ -f "$work/manifest.saved" ]; then cp "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT

# A prefix with a character that the desktop entry's Exec key must quote (not a space, which
# xdg-mime itself cannot take in its search path).
prefix="$work/pre\$fix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2; fail "cmake --install failed"; }
share=$prefix/share
for file in bin/vexaplay bin/vexa share/vexaplay/demo.vxa share/man/man1/vexaplay.1 \
            share/man/man1/vexa.1 share/applications/vexaplay.desktop \
            share/mime/packages/vexaplay-mime.xml share/icons/hicolor/scalable/apps/vexaplay.svg \
            share/icons/hicolor/48x48/apps/vexaplay.png; do
  [ -s "$prefix/$file" ] || fail "the install has no $file"
done
[ -x "$prefix/bin/vexaplay" ] && [ -x "$prefix/bin/vexa" ] || fail "the programs are not executable"
[ -f "$share/mime/mime.cache" ] || fail "the install did not update the MIME database"

# The desktop entry.
entry=$share/applications/vexaplay.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
# Its Exec line, unquoted as a launcher does, with %f standing for a file whose path looks like
# two switches; the player's own reader (vexa options) must see it as one name.
mapfile -t exec_args < <(python3 - "$entry" <<'PY'
import sys
line = next(l for l in open(sys.argv[1], encoding="utf-8") if l.startswith("Exec="))[5:].rstrip("\n")
# The entry's string escapes, then the Exec quoting.
text = line.replace("\\\\", "\0").replace("\\s", " ").replace("\0", "\\")
args, arg, quoted, i, started = [], "", False, 0, False
while i < len(text):
    c = text[i]
    if quoted and c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
        arg += text[i + 1]; i += 2; continue
    if c == '"':
        quoted, started = not quoted, True
    elif c == " " and not quoted:
        if started or arg: args.append(arg)
        arg, started = "", False
    else:
        arg += c
    i += 1
if started or arg: args.append(arg)
print("\n".join(args))
PY
)
[ "${exec_args[0]}" = "$prefix/bin/vexaplay" ] ||
  fail "Exec runs '${exec_args[0]}', not $prefix/bin/vexaplay"
[ "${exec_args[*]:1}" = "-- %f" ] || fail "Exec passes '${exec_args[*]:1}', not '-- %f'"
options=$("$prefix/bin/vexa" options -- -- "/a/b.vxa")
[[ $options == *'"files": ["/a/b.vxa"]'* ]] || fail "the player reads '-- /a/b.vxa' as: $options"

# The MIME type, by name and by content, as a desktop of this user finds it.
export XDG_DATA_HOME=$share XDG_DATA_DIRS=$share:/usr/share
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
cp "$share/vexaplay/demo.vxa" "$work/clip.vxa"
cp "$share/vexaplay/demo.vxa" "$work/film"
printf 'VXAj and more bytes than a header holds, so that only the revision letter differs' \
  >"$work/other"
: >"$work/EMPTY.VXA"
check_type() {  # FILE EXPECTED: EXPECTED is a type, or !TYPE for any other
  local type
  type=$(xdg-mime query filetype "$1")
  if [[ $2 == !* ]]; then
    [ "$type" != "${2#!}" ] || fail "xdg-mime names $type for $(basename "$1")"
  else
    [ "$type" = "$2" ] || fail "xdg-mime names '$type' for $(basename "$1"), not $2"
  fi
}
check_type "$work/clip.vxa" video/x-vexa
check_type "$work/film" video/x-vexa
# The player opens such a file as it is named, without looking for film.vxa.
options=$("$prefix/bin/vexa" options -- -- "$work/film")
[[ $options == *"\"opens\": [\"$work/film\"]"* ]] || fail "the player opens the bare name as: $options"
check_type "$work/EMPTY.VXA" video/x-vexa
check_type "$work/other" '!video/x-vexa'
[ "$(xdg-mime query default video/x-vexa)" = vexaplay.desktop ] ||
  fail "the desktop database does not offer vexaplay.desktop for video/x-vexa"

# The manual pages: rendered without a warning, and every switch, command and option there.
for page in vexaplay vexa; do
  file=$share/man/man1/$page.1
  warnings=$( { groff -ww -man -z "$file"; MANWIDTH=80 man -l "$file" >"$work/$page.txt"; } 2>&1)
  [ -z "$warnings" ] || fail "$page.1 renders with warnings: $warnings"
  grep -q '^NAME' "$work/$page.txt" || fail "man -l renders no NAME section for $page.1"
done
help=$(VEXA_PLATFORM=sim "$prefix/bin/vexaplay" || true)
letters=$(sed -n 's|^    /\([A-Z]\).*|\1|p' <<<"$help")
[ -n "$letters" ] || fail "no switches in the player's help text: $help"
for letter in $letters; do
  grep -Eq "^\.BI? /$letter( |\$)" "$share/man/man1/vexaplay.1" || fail "vexaplay.1 lacks /$letter"
done
commands=$("$prefix/bin/vexa" --help | sed -n 's/^  \([a-z]\+\)  .*/\1/p')
[ -n "$commands" ] || fail "no commands in vexa --help"
for command in $commands; do
  grep -q "^\.SS $command\$" "$share/man/man1/vexa.1" || fail "vexa.1 lacks the command $command"
  for option in $("$prefix/bin/vexa" help "$command" |
                  grep -oE -- '(^|[^a-z-])(--[a-z][a-z0-9-]*|-[a-z])\b' | grep -oE -- '-.*' | sort -u); do
    grep -qF -- "${option//-/\\-}" "$share/man/man1/vexa.1" ||
      fail "vexa.1 lacks $option of vexa $command"
  done
done

# The uninstall removes every installed file, and the desktop forgets the type.
cmake -DVEXA_MANIFEST="$manifest" -P "$source/cmake/uninstall.cmake" >"$work/uninstall.log" 2>&1 || {
  cat "$work/uninstall.log" >&2; fail "the uninstall failed"; }
left=$(cd "$prefix" && find . -type f ! -path './share/mime/*' ! -name mimeinfo.cache)
[ -z "$left" ] || fail "the uninstall left: $left"
check_type "$work/film" '!video/x-vexa'
[ -z "$(xdg-mime query default video/x-vexa)" ] || fail "the desktop still offers the player"

# A staged install: the files under DESTDIR, the entry naming the final place, no databases.
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >"$work/stage.log" 2>&1 || {
  cat "$work/stage.log" >&2; fail "the staged install failed"; }
grep -qx 'Exec=/usr/bin/vexaplay -- %f' "$work/stage/usr/share/applications/vexaplay.desktop" ||
  fail "the staged entry does not run /usr/bin/vexaplay"
[ ! -e "$work/stage/usr/share/mime/mime.cache" ] || fail "the staged install made a MIME database"
echo "install checks passed"
