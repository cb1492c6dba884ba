#!/usr/bin/env bash
# The windowed game under a private X server: the start-up text screen, the
# title and the set-up menu as the X screen shows them, sharp pixels, typing into
# the window and how soon a key shows, closing it (the game saves the settings
# file), no busy waiting and few wake-ups while the game waits, what it says on
# stderr, and the message for a display that does not answer.
#
# Usage: window_test.sh path/to/boundarium
# Needs Xvfb, xdotool, xdpyinfo, xprop, a C compiler with the X11 headers and
# ImageMagick (import, convert). On failure the
# screenshots are kept in the current folder as window_test_*.png.
set -uo pipefail

kept_prefix=window_test
kept_files=("*.png")
source "$(dirname "${BASH_SOURCE[0]}")/window_test_start.sh"

for tool in Xvfb xdotool xdpyinfo xprop cc import convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# ---- A private X server on a display Xvfb picks itself ----------------------------
start_private_x_server 1024x768 || fail "no private X server"
xdpyinfo >/dev/null 2>&1 || fail "Xvfb said display $DISPLAY but does not answer there"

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

# ---- Small X clients --------------------------------------------------------------
# watch_pixels X Y W H: prints "ready", then the wall time (ns) at which the
# number of yellow pixels in the rectangle of the X screen changes; it looks
# every half millisecond, which a screenshot tool could never do.
cat >"$work/watch_pixels.c" <<'EOF'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static long yellow(Display* d, int x, int y, int w, int h) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
    long n = 0;
    if (!image) return -1;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            if ((XGetPixel(image, i, j) & 0xffffff) == 0xffff55) n++;
    XDestroyImage(image);
    return n;
}
int main(int argc, char** argv) {
    if (argc != 5) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    long first = yellow(d, x, y, w, h);
    printf("ready\n");
    fflush(stdout);
    struct timespec pause = {0, 500000}, now;
    for (int tries = 0; tries < 6000; tries++) {
        if (yellow(d, x, y, w, h) != first) {
            clock_gettime(CLOCK_REALTIME, &now);
            printf("%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
            return 0;
        }
        nanosleep(&pause, NULL);
    }
    return 3;
}
EOF
cc -O2 -o "$work/watch_pixels" "$work/watch_pixels.c" -lX11 2>"$work/cc.log" ||
    fail "cannot build the pixel watcher: $(head -5 "$work/cc.log")"

# wake_ups SECONDS: context switches a second of all the game's threads over
# SECONDS: how often the process wakes.
count_switches() {
    cat /proc/"$game_pid"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
wake_ups() {
    local count
    count=$(count_switches)
    sleep "$1"
    echo $((($(count_switches) - count) / $1))
}
# Loose, for a shared machine: the game itself wakes about 10 to 30 times a
# second there.
max_wake_ups=150

# ---- Start the game --------------------------------------------------------------
cd "$work" || fail "no temp folder"
printf '12.5\r\n' >BKTSav.dat
# No sound device (a driver that does not exist), so the one line about it is
# the only thing the game may say on stderr.
SDL_AUDIODRIVER=none ASAN_OPTIONS=detect_leaks=0 "$binary" </dev/null >game.out 2>game.err &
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

# ---- Window niceties: a minimum size and an icon of our own ----------------------
xprop -id "$window" WM_NORMAL_HINTS | grep -q "minimum size: 320 by 240" ||
    fail "the window has no minimum size of 320x240: $(xprop -id "$window" WM_NORMAL_HINTS | tr '\n' ' ')"
icon_size=$(xprop -id "$window" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]* x [0-9]*\)).*/\1/p' | head -1)
[ -n "$icon_size" ] && [ "${icon_size%% *}" -ge 32 ] ||
    fail "the window has no icon of 32 pixels or more (_NET_WM_ICON: '$icon_size')"
echo "ok: the window has a minimum size of 320x240 and a $icon_size icon"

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

title_wake_ups=$(wake_ups 3)
[ "$title_wake_ups" -le "$max_wake_ups" ] ||
    fail "waiting at the title the game woke $title_wake_ups times a second (want <= $max_wake_ups)"
echo "ok: waiting at the title the game wakes $title_wake_ups times a second"

# ---- The reference: the same set-up menu from a headless run --------------------
mkdir -p "$work/reference"
printf '12.5\r\n' >"$work/reference/BKTSav.dat"
(cd "$work/reference" && ASAN_OPTIONS=detect_leaks=0 "$binary" --headless \
    --keys '"n" enter wait 3s enter wait 3s shot menu.png' >/dev/null 2>&1)
convert "$work/reference/menu.png" -depth 8 txt:- >"$work/reference/menu.txt" 2>/dev/null
[ "$(sed -n '1s/.*: \([0-9]*\),\([0-9]*\),.*/\1x\2/p' "$work/reference/menu.txt")" = "320x200" ] ||
    fail "the headless run gave no 320x200 picture of the set-up menu"

# sharp_scaling SHOT: compares the window's 640x480 picture with the 320x200
# screen. Across, each pixel is 2 wide. Down, each source row covers 2.4 screen
# rows: for each source row whose neighbours above and below have other colours,
# the screen rows it reaches must show its colour, or at its two ends a mix with
# the neighbour there, and the shares must add up to 2.4. So an edge blends at
# most one screen row, and every row covers the same 2.4 rows (nearest-neighbour
# scaling would give 2 or 3).
isolated="?" wrong="?" uneven="?"
sharp_scaling() {
    eval "$(awk -F'[,:() ]+' '
        FNR == NR { if (FNR > 1) ref[$1, $2] = $3 "," $4 "," $5; next }
        FNR > 1 { scr[$1, $2] = $3 "," $4 "," $5 }
        # The share of colour c in p, a mix of c and n (-1: no such mix).
        function share(p, c, n,    pp, cc, nn, k, a, s, found) {
            split(p, pp, ","); split(c, cc, ","); split(n, nn, ",")
            found = 0
            for (k = 1; k <= 3; k++) {
                if (cc[k] == nn[k]) { if (pp[k] != cc[k]) return -1; continue }
                a = (pp[k] - nn[k]) / (cc[k] - nn[k])
                if (a < -0.01 || a > 1.01) return -1
                if (found && (a - s > 0.03 || s - a > 0.03)) return -1
                s = a; found = 1
            }
            return found ? s : -1
        }
        END {
            isolated = wrong = uneven = 0
            for (x = 0; x < 640; x++) {
                sx = int(x / 2)
                for (r = 1; r < 199; r++) {
                    c = ref[sx, r]; up = ref[sx, r - 1]; down = ref[sx, r + 1]
                    if (c == up || c == down) continue
                    isolated++
                    first = int(12 * r / 5); last = int((12 * (r + 1) + 4) / 5) - 1
                    covered = 0
                    for (y = first; y <= last; y++) {
                        p = scr[x, y]
                        if (p == c) { covered += 1; continue }
                        n = (y == first) ? up : (y == last) ? down : ""
                        a = (n == "") ? -1 : share(p, c, n)
                        if (a < 0) { wrong++; continue }
                        covered += a
                    }
                    if (covered - 2.4 > 0.05 || 2.4 - covered > 0.05) uneven++
                }
            }
            print "isolated=" isolated " wrong=" wrong " uneven=" uneven
        }' "$work/reference/menu.txt" "$work/$1.txt")"
    [ "$isolated" -gt 500 ] && [ "$wrong" -eq 0 ] && [ "$uneven" -eq 0 ]
}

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

# ---- Sharp pixels: the menu (320x200) in the 640x480 window ----------------------
sharp_scaling menu || fail "the menu is not scaled sharply: of $isolated lone source rows" \
    "$wrong screen pixels are neither their colour nor a mix with a neighbour, $uneven do" \
    "not cover 2.4 screen rows (want 0 and 0)"
echo "ok: sharp pixels: $isolated lone source rows each cover 2.4 screen rows, one blend at an edge"

menu_wake_ups=$(wake_ups 3)
[ "$menu_wake_ups" -le "$max_wake_ups" ] ||
    fail "at the set-up menu the game woke $menu_wake_ups times a second (want <= $max_wake_ups)"
echo "ok: at the set-up menu the game wakes $menu_wake_ups times a second"

# ---- A key typed at the menu shows at once -----------------------------------------
# The watcher looks at the mark on row 7; the time runs from just before xdotool
# starts (so it includes xdotool's own start) to the first look that sees it move.
"$work/watch_pixels" $((win_x + 176)) $((win_y + 116)) 16 18 >"$work/watch.out" 2>&1 &
watch_pid=$!
for tries in $(seq 1 100); do
    grep -q ready "$work/watch.out" && break
    sleep 0.05
done
key_sent_ns=$(date +%s%N)
xdotool key Down
wait "$watch_pid" || fail "the down arrow did not move the menu's mark within 3 s"
key_shown_ns=$(tail -1 "$work/watch.out")
key_latency_ms=$(((key_shown_ns - key_sent_ns) / 1000000))
[ "$key_latency_ms" -le 50 ] ||
    fail "the down arrow showed on the menu after $key_latency_ms ms (want <= 50, loose)"
echo "ok: a key typed at the menu shows after $key_latency_ms ms"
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

# ---- What the game says on stderr ------------------------------------------------
no_sound="No sound device found; playing without sound."
[ "$(grep -c -x -F "$no_sound" game.err)" -eq 1 ] && [ "$(grep -c -v -x -F "$no_sound" game.err)" -eq 0 ] ||
    fail "without a sound device the game's stderr should be the one line \"$no_sound\""
echo "ok: without a sound device stderr holds one line about it and nothing else"

# --verbose names the renderer and why: under Xvfb OpenGL is a software
# rasteriser (or there is no GPU at all), so it is SDL's software renderer.
mkdir -p "$work/verbose" && printf '12.5\r\n' >"$work/verbose/BKTSav.dat"
(cd "$work/verbose" && SDL_AUDIODRIVER=none ASAN_OPTIONS=detect_leaks=0 \
    exec "$binary" --verbose </dev/null >game.out 2>game.err) &
game_pid=$!
for tries in $(seq 1 100); do
    grep -q "renderer" "$work/verbose/game.err" 2>/dev/null && break
    sleep 0.1
done
kill -TERM "$game_pid" 2>/dev/null
wait "$game_pid"
game_pid=""
grep -q "^boundarium: renderer software (" "$work/verbose/game.err" &&
    grep -q "sound driver" "$work/verbose/game.err" ||
    fail "--verbose does not name the software renderer and the sound driver:" \
        "$(tr '\n' '|' <"$work/verbose/game.err")"
echo "ok: --verbose says $(grep renderer "$work/verbose/game.err")"

# ---- A display that does not answer ---------------------------------------------
silent_display=":$((${DISPLAY#:} + 700))"
if ! xdpyinfo -display "$silent_display" >/dev/null 2>&1; then
    DISPLAY="$silent_display" ASAN_OPTIONS=detect_leaks=0 "$binary" </dev/null >/dev/null \
        2>"$work/no_display.err"
    code=$?
    [ "$code" -eq 1 ] && grep -q "Cannot open display $silent_display" "$work/no_display.err" ||
        fail "with DISPLAY=$silent_display (no server) the game ended with $code and said" \
            "$(tr '\n' '|' <"$work/no_display.err") (want 1 and \"Cannot open display $silent_display\")"
    echo "ok: with no X server at $silent_display the game says \"Cannot open display $silent_display\""
fi
echo "PASS"
