#!/usr/bin/env bash
# The windowed game under a private X server: the start-up text screen, the
# title and the set-up menu as the X screen shows them, typing into the window,
# closing it (the game saves the settings file), and no busy waiting while the
# game waits for a key.
#
# Usage: window_test.sh path/to/boundarium
# Needs Xvfb, xdotool, xdpyinfo and ImageMagick (import, convert). On failure the
# screenshots are kept in the current folder as window_test_*.png.
set -uo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 path/to/boundarium" >&2
    exit 2
fi
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
report_dir="$(pwd)"
work="$(mktemp -d)"
title="BOUNDARIUM KELVOR TIVASH"
xvfb_pid=""
game_pid=""

cleanup() {
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for shot in "$work"/*.png; do
        [ -e "$shot" ] || continue
        cp "$shot" "$report_dir/window_test_$(basename "$shot")"
        echo "  screenshot kept: $report_dir/window_test_$(basename "$shot")"
    done
    if [ -s "$work/game.err" ]; then
        echo "  the game's error output:"
        sed 's/^/    /' "$work/game.err" | head -40
    fi
    exit 1
}

for tool in Xvfb xdotool xdpyinfo import convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# ---- A private X server on a free display number ------------------------------
start_xvfb() {
    local n
    for n in $(seq 91 160); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        local tries
        for tries in $(seq 1 50); do
            if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi  # display taken: next one
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    done
    return 1
}
start_xvfb || fail "could not start Xvfb on any display from :91 to :160"
unset WAYLAND_DISPLAY

# ---- Pixels of the X screen ----------------------------------------------------
# The window's place on the screen.
win_x=0 win_y=0 win_w=0 win_h=0

# shoot NAME: a screenshot of the whole X screen (NAME.png) and the window's part
# of it as text, one pixel a line (NAME.txt).
shoot() {
    local name=$1
    import -window root "$work/$name.png" 2>/dev/null || return 1
    convert "$work/$name.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage -depth 8 \
        txt:- >"$work/$name.txt" 2>/dev/null
}

# measure NAME "VAR KIND X0 Y0 X1 Y1 COLOURS" ...: sets each VAR from the pixels
# of the rectangle (window coordinates, both ends included), in one pass:
#   count      pixels of the colour R,G,B
#   other      pixels of none of the colours R,G,B/R,G,B/...
#   rightmost  the largest x of a pixel of the colour (-1: none)
#   unblended  pixels that are no mix of the two colours R,G,B/R,G,B (the sharp
#              scaling blends two colours only where an edge falls inside a pixel)
measure() {
    local name=$1
    shift
    eval "$(awk -F'[,:() ]+' -v queries="$(printf '%s;' "$@")" '
        BEGIN {
            n = split(queries, list, ";")
            for (i = 1; i <= n; i++) {
                if (list[i] == "") continue
                split(list[i], q, " ")
                var[i] = q[1]; kind[i] = q[2]
                x0[i] = q[3]; y0[i] = q[4]; x1[i] = q[5]; y1[i] = q[6]
                m = split(q[7], colours, "/")
                if (kind[i] == "unblended") {
                    split(colours[1], part, ","); for (c = 1; c <= 3; c++) lo[i, c] = part[c]
                    split(colours[2], part, ","); for (c = 1; c <= 3; c++) hi[i, c] = part[c]
                }
                for (j = 1; j <= m; j++) wanted[i, colours[j]] = 1
                result[i] = (kind[i] == "rightmost") ? -1 : 0
            }
        }
        # A mix a*c1 + (1-a)*c2 of the two colours of query i, one share for all channels.
        function between(i, r, g, b,    c, v, a, share, first) {
            first = 1
            for (c = 1; c <= 3; c++) {
                v = (c == 1) ? r : (c == 2) ? g : b
                if (lo[i, c] == hi[i, c]) { if (v != lo[i, c]) return 0; continue }
                a = (v - hi[i, c]) / (lo[i, c] - hi[i, c])
                if (a < 0 || a > 1) return 0
                if (!first && (a - share > 0.02 || share - a > 0.02)) return 0
                share = a; first = 0
            }
            return 1
        }
        NR > 1 {
            x = $1; y = $2; colour = $3 "," $4 "," $5
            for (i = 1; i <= n; i++) {
                if (!(i in var) || x < x0[i] || x > x1[i] || y < y0[i] || y > y1[i]) continue
                hit = ((i, colour) in wanted)
                if (kind[i] == "count" && hit) result[i]++
                else if (kind[i] == "other" && !hit) result[i]++
                else if (kind[i] == "rightmost" && hit && x > result[i]) result[i] = x
                else if (kind[i] == "unblended" && !hit && !between(i, $3, $4, $5)) result[i]++
            }
        }
        END { for (i = 1; i <= n; i++) if (i in var) print var[i] "=" result[i] }' \
        "$work/$name.txt")"
}

# Figures the checks found, for the failure messages.
notice="?" notice_end="?" prompt="?" prompt_end="?" below="?" strange="?"
words="?" credits="?" summary="?" keys="?" story="?"
frame_top="?" frame_bottom="?" frame_left="?" frame_right="?" text_left="?"
mark_on_7="?" mark_on_9="?"

black="0,0,0"
grey="170,170,170"
white="255,255,255"
green="0,170,0"
yellow="255,255,85"
light_blue="85,85,255"
light_red="255,85,85"

# The game is running (a finished but not yet collected process counts as ended).
game_running() {
    [ -r "/proc/$game_pid/stat" ] && [ "$(awk '{ print $3 }' "/proc/$game_pid/stat")" != "Z" ]
}

# ---- Start the game --------------------------------------------------------------
cd "$work" || fail "no temp folder"
printf '12.5\r\n' >BKTSav.dat
SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "$binary" </dev/null >game.out 2>game.err &
game_pid=$!

window=""
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ]; do
    game_running || fail "the game ended before its window appeared"
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no window titled \"$title\" appeared within 30 s"
eval "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=\([0-9]*\)$/\1=\2/p')"
win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
[ "$win_w" -eq 640 ] && [ "$win_h" -eq 480 ] || fail "the window is ${win_w}x${win_h}, not 640x480"

# ---- (a) The text screen at the sound question ---------------------------------
# 80x25 cells of 8x16 pixels shown as a 640x480 picture: a text row is 19.2
# pixels high. Row 1 holds the notice (63 characters), row 2 "Sound? y/n".
text_screen_ok() {
    shoot sound_question || return 1
    measure sound_question \
        "notice count 0 0 639 18 $grey" "notice_end rightmost 0 0 639 18 $grey" \
        "prompt count 0 20 639 37 $grey" "prompt_end rightmost 0 20 639 37 $grey" \
        "below other 0 40 639 479 $black" "strange unblended 0 0 639 479 $black/$grey"
    [ "$notice" -gt 800 ] && [ "$notice_end" -gt 440 ] && [ "$notice_end" -lt 512 ] &&
        [ "$prompt" -gt 100 ] && [ "$prompt_end" -gt 60 ] && [ "$prompt_end" -lt 88 ] &&
        [ "$below" -eq 0 ] && [ "$strange" -eq 0 ]
}
shown=""
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ]; do
    if text_screen_ok; then shown=yes; break; fi
    sleep 0.5
done
[ -n "$shown" ] || fail "the sound question is not on the window as expected: notice row" \
    "$notice grey pixels ending at x $notice_end (want > 800, ending at 441..511), prompt row" \
    "$prompt ending at x $prompt_end (want > 100, ending at 61..87), $below lit pixels below" \
    "row 2 and $strange pixels of other colours than black, grey and their mixes (want 0 and 0)"
echo "ok: the notice and the sound question are shown on the text screen"

# ---- (d) No busy waiting at a typed line ---------------------------------------
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
check_idle() {
    local before after used limit
    before=$(cpu_ticks)
    sleep 3
    after=$(cpu_ticks)
    used=$((after - before))
    limit=$((ticks_per_second * 3 / 5))  # 20% of one core over 3 s
    [ "$used" -lt "$limit" ] ||
        fail "waiting at $1 the game used $used of $((ticks_per_second * 3)) CPU ticks in 3 s" \
            "(more than 20% of one core)"
    echo "ok: waiting at $1 uses $((used * 100 / (ticks_per_second * 3)))% of one core"
}
check_idle "the sound question"

# ---- (b) Typing into the window; the title screen follows ----------------------
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.2
xdotool type --delay 80 "n"
xdotool key --delay 80 Return

title_ok() {
    shoot title || return 1
    measure title \
        "words count 0 0 639 47 $white" "credits count 0 64 639 127 $green" \
        "summary count 0 144 639 207 $yellow" "keys count 0 256 639 335 $light_blue" \
        "story count 0 368 639 447 $light_red" \
        "frame_top count 105 205 415 205 $white" "frame_bottom count 105 360 415 360 $white" \
        "frame_left count 105 205 105 360 $white" "frame_right count 415 205 415 360 $white" \
        "text_left count 0 0 639 479 $grey"
    [ "$words" -gt 300 ] && [ "$credits" -gt 300 ] && [ "$summary" -gt 300 ] &&
        [ "$keys" -gt 200 ] && [ "$story" -gt 800 ] && [ "$frame_top" -ge 300 ] &&
        [ "$frame_bottom" -ge 300 ] && [ "$frame_left" -ge 150 ] && [ "$frame_right" -ge 150 ] &&
        [ "$text_left" -eq 0 ]
}
shown=""
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ]; do
    game_running || fail "the game ended after the answer to the sound question"
    if title_ok; then shown=yes; break; fi
    sleep 0.5
done
[ -n "$shown" ] || fail "the title screen is not on the window as expected: white title words" \
    "$words (want > 300), green credits $credits (> 300), yellow key summary $summary (> 300)," \
    "light-blue key lines $keys (> 200), light-red story $story (> 800), white frame edges" \
    "top $frame_top bottom $frame_bottom (>= 300) left $frame_left right $frame_right (>= 150)," \
    "grey text-screen pixels left $text_left (want 0)"
echo "ok: after \"n\" and Enter the window shows the title screen"

check_idle "the title screen's typed line"

# ---- Cursor keys: Enter leads to the set-up menu, the down arrow moves its mark --
# 40x25 cells of 8x8 pixels shown as 640x480: a cell is 16 by 19.2 pixels. The
# yellow mark stands in column 12 of row 7, and after the down arrow of row 9.
mark_rows() {
    shoot "$1" || return 1
    measure "$1" "mark_on_7 count 176 116 191 133 $yellow" "mark_on_9 count 176 154 191 172 $yellow"
}
xdotool key --delay 80 Return
shown=""
deadline=$((SECONDS + 20))
while [ "$SECONDS" -lt "$deadline" ]; do
    game_running || fail "the game ended after Enter on the title screen"
    if mark_rows menu && [ "$mark_on_7" -gt 20 ] && [ "$mark_on_9" -eq 0 ]; then
        shown=yes
        break
    fi
    sleep 0.5
done
[ -n "$shown" ] || fail "the set-up menu's mark is not on row 7: $mark_on_7 yellow pixels there" \
    "(want > 20), $mark_on_9 on row 9 (want 0)"
xdotool key --delay 80 Down
shown=""
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
    if mark_rows menu_down && [ "$mark_on_7" -eq 0 ] && [ "$mark_on_9" -gt 20 ]; then
        shown=yes
        break
    fi
    sleep 0.5
done
[ -n "$shown" ] || fail "after the down arrow the menu's mark is not on row 9: $mark_on_9 yellow" \
    "pixels there (want > 20), $mark_on_7 on row 7 (want 0)"
echo "ok: Enter leads to the set-up menu and the down arrow moves its mark"

# ---- (c) Closing the window saves the settings and ends the program -----------
# Without a window manager nobody turns a click on the close box into the
# WM_DELETE_WINDOW message, so a small X client sends it the way one would.
closer_source="$work/close_window.c"
cat >"$closer_source" <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    Window window = (Window)strtoul(argv[1], NULL, 0);
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
EOF
if cc -o "$work/close_window" "$closer_source" -lX11 2>"$work/cc.log" &&
    "$work/close_window" "$window"; then
    how="by the window's close message"
else
    echo "note: could not build the X client that sends the close message; sending SIGTERM instead"
    kill -TERM "$game_pid"
    how="by SIGTERM"
fi
ended=""
for tries in $(seq 1 100); do
    if ! game_running; then ended=yes; break; fi
    sleep 0.1
done
[ -n "$ended" ] || fail "the game did not end within 10 s after it was closed $how"
wait "$game_pid"
code=$?
game_pid=""
[ "$code" -eq 0 ] || fail "closed $how, the game ended with exit code $code (want 0)"
printf '12.5\r\n' >expected.dat
cmp -s BKTSav.dat expected.dat ||
    fail "after closing, BKTSav.dat holds $(od -An -c BKTSav.dat | tr -s ' ') (want 12.5 \\r \\n)"
echo "ok: closed $how, the game saved BKTSav.dat and ended with exit code 0"
echo "PASS"
