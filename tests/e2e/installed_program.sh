#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and uses it as a desktop user would: the
# installed application, started from the prefix, finds its resources there and records two
# seconds through scripts; the desktop entries and the file types pass the desktop's own
# checks, and a session file and a session package map to the application's entry.
#   installed_program.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/sonarel-prefix.XXXXXX")
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2
    rm -rf "$prefix" "$prefix.log"
    echo "FAIL: cmake --install failed" >&2
    exit 1
fi
rm -f "$prefix.log"
e2e_home "$prefix/bin/sonarel-pro" "$prefix/bin/sonarel-osascript"
trap 'e2e_cleanup; rm -rf "$prefix"' EXIT
export QT_QPA_PLATFORM=offscreen SONAREL_AUDIO_BACKEND=fake SONAREL_APP=/nonexistent
unset SONAREL_RESOURCES
share=$prefix/share

# The layout: programs, the plug-in, the resources as the source tree has them (without the
# drawing scripts), the calendar agent's template, the desktop entry, the file types, the icons.
for f in bin/sonarel-pro bin/sonarel-osascript bin/sonarel-automator bin/sonarel-calendar-agent \
    bin/sonarel-ical bin/sonarel-itunes \
    lib/sonarel/RecordAction.so share/sonarel/desktop/sonarel-calendar-agent.desktop \
    share/applications/sonarel-pro.desktop share/mime/packages/sonarel-pro-mime.xml; do
    [ -f "$prefix/$f" ] || e2e_fail "not installed: $f"
done
for d in localization images equalizer scripting sounds; do
    diff -r --exclude='*.py' --exclude=__pycache__ "$source_dir/resources/$d" "$share/sonarel/$d" ||
        e2e_fail "share/sonarel/$d differs from the source tree's resources"
done
[ -z "$(find "$share/sonarel" -name '*.py')" ] || e2e_fail "drawing scripts were installed"
icons=0
for icon in "$source_dir"/resources/icons/hicolor/*/apps/sonarel-pro.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    installed=$share/icons/hicolor/$size/apps/sonarel-pro.png
    cmp -s "$icon" "$installed" || e2e_fail "icon $size not installed"
    drawn=$(ffprobe -v error -show_entries stream=width,height -of csv=s=x:p=0 "$installed")
    [ "$drawn" = "$size" ] || e2e_fail "the $size icon is $drawn pixels"
    icons=$((icons + 1))
done
[ "$icons" -ge 4 ] || e2e_fail "only $icons icon sizes"

# The installed application records two seconds through scripts and finds every resource.
e2e_start_app
saved=$(e2e_scripted_recording input MP3 2)
duration=$(e2e_duration "$saved")
codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$saved")
echo "recorded: $codec, $duration s"
[ "$codec" = mp3 ] || e2e_fail "the recording is $codec, not mp3"
e2e_within "$duration" 1.5 4.5 || e2e_fail "the recording lasts $duration s, not 2 s"
if grep -E "No localization table|scripting vocabulary:" "$E2E_HOME/app.log"; then
    e2e_fail "the installed application missed a resource"
fi
kill -TERM "$E2E_APP_PID"
wait "$E2E_APP_PID" || e2e_fail "the application ended with status $?"

# It looks for them in the prefix, not in the source tree: without the prefix's vocabulary it
# says so, naming the prefix's copy.
mv "$share/sonarel/scripting/SonarelPro.vocabulary" "$E2E_HOME/vocabulary"
"$E2E_APP" >"$E2E_HOME/unfound.log" 2>&1 &
E2E_PIDS+=("$!")
for _ in $(seq 1 300); do
    grep -q "cannot read $prefix/.*share/sonarel/scripting/SonarelPro.vocabulary" \
        "$E2E_HOME/unfound.log" && break
    sleep 0.1
done
grep -q "cannot read $prefix/" "$E2E_HOME/unfound.log" ||
    e2e_fail "the application did not look for its vocabulary in the prefix"
mv "$E2E_HOME/vocabulary" "$share/sonarel/scripting/SonarelPro.vocabulary"

# The desktop's checks of the entries and the file types, registered as a package manager's
# triggers do: the types into a temporary data folder, the prefix's entries by their cache.
desktop-file-validate "$share/applications/sonarel-pro.desktop" ||
    e2e_fail "desktop-file-validate rejects the application's entry"
desktop-file-validate "$share/sonarel/desktop/sonarel-calendar-agent.desktop" ||
    e2e_fail "desktop-file-validate rejects the calendar agent's template"
xmllint --noout "$share/mime/packages/sonarel-pro-mime.xml" || e2e_fail "the MIME package is not XML"
mkdir -p "$XDG_DATA_HOME/mime/packages"
cp "$share/mime/packages/sonarel-pro-mime.xml" "$XDG_DATA_HOME/mime/packages/"
export XDG_DATA_DIRS="$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export PATH="$prefix/bin:$PATH"
said=$(update-mime-database "$XDG_DATA_HOME/mime" 2>&1) || e2e_fail "update-mime-database: $said"
[ -z "$said" ] || e2e_fail "update-mime-database: $said"
update-desktop-database "$share/applications" || e2e_fail "update-desktop-database failed"

# A session file and a session package, by their extension and by their content alone.
sessions=$source_dir/tests/corpus
cp "$sessions/fuzz_sessionmodel_SessionWithData/new-session.bplist" "$E2E_HOME/Sonarel_3E9.snrl"
cp "$E2E_HOME/Sonarel_3E9.snrl" "$E2E_HOME/session-without-extension"
cp "$sessions/fuzz_sessionfiles_PackagedSession/package_with_folder.snps" "$E2E_HOME/shared.snps"
cp "$E2E_HOME/shared.snps" "$E2E_HOME/package-without-extension"
content_type() {
    gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
for case in Sonarel_3E9.snrl:application/x-sonarel-session \
    session-without-extension:application/x-sonarel-session \
    shared.snps:application/x-sonarel-package \
    package-without-extension:application/x-sonarel-package; do
    file=${case%%:*} want=${case#*:}
    got=$(content_type "$E2E_HOME/$file")
    [ "$got" = "$want" ] || e2e_fail "$file is '$got', not $want"
    default=$(gio mime "$want" | sed -n 1p)
    case $default in
    *"sonarel-pro.desktop"*) ;;
    *) e2e_fail "$want opens with '$default', not Sonarel Pro" ;;
    esac
done
echo "PASS"
