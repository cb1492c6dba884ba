#!/usr/bin/env bash
# Builds the Debian package, checks what it holds and that it passes Debian's
# checkers, then runs the game from the unpacked package through its launcher.
# usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
expect_eq() {  # what, expected, actual
    [ "$2" == "$3" ] || fail "$1: expected '$2', got '$3'"
}

if ! "$source_dir/package" "$build_dir" >"$work/package.log" 2>&1; then
    cat "$work/package.log" >&2
    echo "FAIL: ./package did not build the package" >&2
    exit 1
fi
version=$(sed -n 's/^project(boundarium VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
deb="$build_dir/boundarium_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL: no $deb" >&2; exit 1; }

# --- what the package holds ---
meet_modules=$(cd "$source_dir/scripts" && ls -- *.py | LC_ALL=C sort | sed 's|^|./usr/share/boundarium/meet/|')
expected_files="./etc/default/boundarium-meet
./lib/systemd/system/boundarium-meet.service
./usr/games/boundarium
./usr/libexec/boundarium/boundarium
./usr/libexec/boundarium/boundarium-bridge
./usr/share/applications/boundarium.desktop
$meet_modules
./usr/share/boundarium/meet/site/index.html
./usr/share/doc/boundarium/changelog.gz
./usr/share/doc/boundarium/copyright
./usr/share/icons/hicolor/128x128/apps/boundarium.png
./usr/share/icons/hicolor/16x16/apps/boundarium.png
./usr/share/icons/hicolor/256x256/apps/boundarium.png
./usr/share/icons/hicolor/32x32/apps/boundarium.png
./usr/share/icons/hicolor/48x48/apps/boundarium.png
./usr/share/icons/hicolor/64x64/apps/boundarium.png
./usr/share/man/man6/boundarium.6.gz
./usr/share/metainfo/io.github.boundarium.boundarium.metainfo.xml"
expected_files=$(LC_ALL=C sort <<<"$expected_files")
expect_eq "file list" "$expected_files" \
    "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)"
expect_eq "launcher and binary are executable" "2" \
    "$(dpkg-deb -c "$deb" | grep -c '^-rwxr-xr-x root/root .* ./usr/\(games\|libexec/boundarium\)/boundarium$')"
expect_eq "package version" "$version" "$(dpkg-deb -f "$deb" Version)"
expect_eq "section" "games" "$(dpkg-deb -f "$deb" Section)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libenet7 libc6 libstdc++6; do
    # Each name stands between blanks once the commas are blanks too
    # (a name with no version is followed by a comma or the end).
    [[ " ${depends//,/ } " == *" $library "* ]] || fail "Depends lacks $library: $depends"
done

recommends=$(dpkg-deb -f "$deb" Recommends)
for package in python3-aiohttp coturn python3-aiortc; do
    [[ " ${recommends//,/ } " == *" $package "* ]] || fail "Recommends lacks $package: $recommends"
done
expect_eq "conffiles" "/etc/default/boundarium-meet" \
    "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)"

# --- Debian's checkers ---
lintian --fail-on error "$deb" \
    >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
grep -v '^running with root' "$work/lintian.log" || true

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/boundarium.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net \
    "$root/usr/share/metainfo/io.github.boundarium.boundarium.metainfo.xml" ||
    fail "appstreamcli validate"
grep -qx 'Categories=Game;ActionGame;' "$root/usr/share/applications/boundarium.desktop" ||
    fail "desktop entry categories"

for size in 16 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/boundarium.png"
    expect_eq "icon $size size" "PNG ${size}x${size}" "$(identify -format '%m %wx%h' "$icon")"
    # Every size is the same picture: shrunk to the 16-pixel grid it matches the smallest.
    convert "$icon" -sample 16x16 "$work/sampled.png"
    expect_eq "icon $size on the grid" "0" \
        "$(compare -metric AE "$work/sampled.png" \
               "$root/usr/share/icons/hicolor/16x16/apps/boundarium.png" null: 2>&1)"
done

# The manual page names every option --help gives.
binary="$root/usr/libexec/boundarium/boundarium"
manual=$(MANWIDTH=100 man -l "$root/usr/share/man/man6/boundarium.6.gz" 2>"$work/man.err")
[ -s "$work/man.err" ] && fail "man reports: $(cat "$work/man.err")"
for option in $("$binary" --help | grep -o '^  -[-a-z]*\(, --[a-z]*\)\?' | tr -d ',' | tr ' ' '\n'); do
    grep -q -- "$option" <<<"$manual" || fail "the manual page lacks $option"
done
# An option's argument of two words keeps its space when rendered.
grep -qF -- "--join ADDRESS[:PORT] CODE" <<<"$manual" || fail "the manual page renders --join wrongly"
for section in OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS"; do
    grep -qx "$section" <<<"$manual" || fail "the manual page lacks $section"
done

# --- the meeting point's service: installed, off until enabled ---
unit="$root/lib/systemd/system/boundarium-meet.service"
expect_eq "the service is off until enabled" "disabled" \
    "$(systemctl --root="$root" is-enabled boundarium-meet.service 2>&1 || true)"
[ -z "$(find "$root/etc" -path '*/systemd/*' -print -quit 2>/dev/null)" ] ||
    fail "the package enables services: $(find "$root/etc" -path '*/systemd/*')"
grep -qx 'ExecStart=/usr/bin/python3 -u /usr/share/boundarium/meet/web_server.py /usr/share/boundarium/meet/site $PORT boundarium-meet $ADDRESS --relay --relay-port $RELAY_PORT $RELAY_OPTIONS' "$unit" ||
    fail "the service's ExecStart: $(grep ExecStart "$unit")"
grep -qx 'EnvironmentFile=/etc/default/boundarium-meet' "$unit" || fail "the service reads no settings"
bridge_program=$(sed -n 's/^Environment=BKT_BRIDGE_PROGRAM=//p' "$unit")
[ -n "$bridge_program" ] && [ -x "$root$bridge_program" ] ||
    fail "the service's bridge program '$bridge_program' is not in the package"
# The installed server and its modules start (it checks the port and ends).
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$root/usr/share/boundarium/meet/web_server.py" \
    --check-port 0 boundarium-meet 127.0.0.1 || fail "the installed meeting point does not start"

# --- the game through the unpacked launcher ---
launcher="$root/usr/games/boundarium"
expect_eq "--version through the launcher" "boundarium $version" \
    "$(HOME="$work/version-home" "$launcher" --version)"
HOME="$work/version-home" "$launcher" --help >/dev/null
[ -e "$work/version-home" ] && fail "--version or --help made a data folder or file"

# Sound off, calibrate, Enter on the title, the menu and the battle start, then
# Esc in the battle saves the pace and ends the program.
battle='"n" enter wait 3s enter wait 1s enter wait 1s enter wait 1s esc'
# Stops at the title (exit 3), so the settings file stays as the launcher made it.
title='"n" enter'
# case name, XDG_DATA_HOME (empty: unset), BKTSav.dat before (empty: none),
# script, exit code, pace read, BKTSav.dat after
run_case() {
    local name=$1 xdg=$2 before=$3 script=$4 expected_code=$5 pace_read=$6 after=$7
    local home="$work/$name/home" data_dir
    mkdir -p "$home"
    case "$xdg" in
        /*) data_dir="$xdg/boundarium" ;;
        *) data_dir="$home/.local/share/boundarium" ;;
    esac
    if [ -n "$before" ]; then
        mkdir -p "$data_dir"
        printf '%s\r\n' "$before" >"$data_dir/BKTSav.dat"
    fi
    local trace="$work/$name/trace.jsonl" code=0
    (cd "$work" && env -u XDG_DATA_HOME HOME="$home" ${xdg:+XDG_DATA_HOME="$xdg"} \
        "$launcher" --headless --seed 7 --trace "$trace" --keys "$script") || code=$?
    expect_eq "$name: exit code" "$expected_code" "$code"
    [ -d "$data_dir" ] || fail "$name: no data folder $data_dir"
    expect_eq "$name: BKTSav.dat" "$(printf '%s\r\n_' "$after")" "$(cat "$data_dir/BKTSav.dat"; echo _)"
    grep -q "\"op\":\"read\",\"pace\":$pace_read}" "$trace" || fail "$name: no settings read of $pace_read"
    grep -q "\"event\":\"end\",\"t\":[0-9.e+-]*,\"code\":$expected_code}" "$trace" ||
        fail "$name: no end event with code $expected_code"
}
run_case first_start_xdg "$work/first_start_xdg/xdg" "" "$title" 3 0 0
grep -q '"event":"calibrated","t":[0-9.]*,"count":182,"pace":163.8}' \
    "$work/first_start_xdg/trace.jsonl" || fail "first start: no calibration to pace 163.8"
run_case first_start_default "" "" "$battle" 0 0 163.8
run_case relative_xdg_ignored "relative/data" "" "$battle" 0 0 163.8
run_case setting_kept "$work/setting_kept/xdg" 12.5 "$battle" 0 12.5 12.5
grep -q '"name":"frame_loop"' "$work/setting_kept/trace.jsonl" || fail "the battle did not start"
[ -e "$work/relative" ] && fail "a relative XDG_DATA_HOME was used"

# What the launcher refuses, with the game's name and the variable to change:
# case name, HOME, XDG_DATA_HOME (empty: unset), what is expected on stderr.
refused_case() {
    local name=$1 home=$2 xdg=$3 message=$4 code=0 err
    err=$(cd "$work" && env -u XDG_DATA_HOME HOME="$home" ${xdg:+XDG_DATA_HOME="$xdg"} \
        "$launcher" --headless --keys '"n" enter' 2>&1 >/dev/null) || code=$?
    expect_eq "$name: exit code" 1 "$code"
    expect_eq "$name: message" "$message" "$err"
}
mkdir -p "$work/refused"
touch "$work/refused/a-file"
refused_case xdg_names_a_file "$work/refused" "$work/refused/a-file" \
    "boundarium: cannot make the data folder $work/refused/a-file/boundarium ($work/refused/a-file is not a folder): change XDG_DATA_HOME"
refused_case relative_home "relative/home" "" \
    "boundarium: HOME is 'relative/home', not an absolute path: set HOME (or XDG_DATA_HOME) to an absolute path"
refused_case relative_home_and_xdg "relative/home" "relative/data" \
    "boundarium: HOME is 'relative/home', not an absolute path: set HOME (or XDG_DATA_HOME) to an absolute path"
[ -e "$work/relative" ] && fail "a relative HOME was used"
if [ "$(id -u)" -eq 0 ]; then
    # Someone else's folder may hold their links: root's launcher refuses it.
    mkdir -p "$work/refused/others/boundarium"
    chown 65534:65534 "$work/refused/others/boundarium"
    ln -s "$work/refused/a-file" "$work/refused/others/boundarium/BKTSav.dat"
    refused_case others_data_folder "$work/refused" "$work/refused/others" \
        "boundarium: the data folder $work/refused/others/boundarium belongs to another user: change XDG_DATA_HOME to a folder of your own"
    expect_eq "others_data_folder: the file behind the link" "" "$(cat "$work/refused/a-file")"
else
    echo "skipped: a data folder of another user needs root to make"
fi
# A data folder the player may not write in: as user nobody when run as root.
as_player=()
[ "$(id -u)" -eq 0 ] && as_player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
mkdir -p "$work/closed/xdg/boundarium"
chmod 755 "$work" "$work/closed" "$work/closed/xdg"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$work/closed"
chmod 555 "$work/closed/xdg/boundarium"
code=0
err=$(cd / && env -u XDG_DATA_HOME HOME="$work/closed" XDG_DATA_HOME="$work/closed/xdg" \
    "${as_player[@]}" "$launcher" --headless --keys '"n" enter' 2>&1 >/dev/null) || code=$?
expect_eq "closed data folder: exit code" 1 "$code"
expect_eq "closed data folder: message" \
    "boundarium: cannot make BKTSav.dat in the data folder $work/closed/xdg/boundarium (it may not be written in): make it writable or change XDG_DATA_HOME" \
    "$err"

# The game runs by its plain path, as ps shows it.
# Its script comes from a FIFO held open here, so it waits until told to stop.
mkfifo "$work/ps-script"
HOME="$work/ps-home" "$launcher" --headless --script - <"$work/ps-script" &
game_pid=$!
exec 3>"$work/ps-script"
plain_path="$(cd "$root/usr/libexec/boundarium" && pwd -P)/boundarium"
shown=""
for _ in $(seq 1 100); do
    shown=$(tr '\0' '\n' <"/proc/$game_pid/cmdline" 2>/dev/null | head -n 1) || true
    [ "$shown" = "$plain_path" ] && break
    sleep 0.1
done
expect_eq "the game's command as ps shows it" "$plain_path" "$shown"
kill "$game_pid" 2>/dev/null || true
wait "$game_pid" 2>/dev/null || true
exec 3>&-

# The launcher starts the binary beside it, whatever the current folder.
mkdir -p "$work/elsewhere"
expect_eq "launcher through a relative path" "boundarium $version" \
    "$(cd "$work/elsewhere" && HOME="$work/version-home" ../root/usr/games/boundarium --version)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package $deb: all checks passed"
