#!/usr/bin/env bash
# The main job: install what is missing, build both targets and the package folders, then run the
# Linux plug-in in the headless simulator in real time and talk to it as a tablet does:
# corvisk-cli watch beacons and prints the telemetry it is sent, and after two seconds
# corvisk-cli guidance asks for a climb and prints the acknowledgement; the telemetry then shows
# the aircraft climbing. Then corvisk-cli route loads a route to Portland with its ILS 10R approach
# into the FMS of a simulator whose navigation data is the small fixture in tests/fixtures; the
# simulator's log shows the queued direct-to found once the approach's legs exist. Last,
# corvisk-cli metar sends Moffett Field's weather: the simulator's weather follows it, and the
# telemetry's weather (the "wx" part of each watch line) shows it a second later. All along, the
# virtual iPad in the cockpit shows a sample screen picture (written by corvisk-cli sample-screen)
# and the simulator writes what it draws to a capture file, whose path is printed. Last, a short
# scripted session taps, drags and pinches the tablet's screen, and corvisk-cli relay prints each
# touch as the companion receives it. Everything stays on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TO_RUN="${DEMO_SECONDS:-15}"
PORT="${DEMO_PORT:-49042}"
RELAY_PORT="${DEMO_RELAY_PORT:-49043}"

scripts/install-deps.sh
scripts/build.sh

BUILD=build/linux
CLI="$BUILD/tools/corvisk-cli"
ROOT="$BUILD/demo-root"
rm -rf "$ROOT"
mkdir -p "$ROOT/Resources/plugins/Corvisk"
cat > "$ROOT/Resources/plugins/Corvisk/corvisk.cfg" <<CFG
# Demo: telemetry only to tablets that announce themselves, all on this machine.
destination = 127.0.0.1
port = $PORT
rate_hz = 20
broadcast = false
listen_for_beacons = true
# The virtual iPad: the companion's screen picture on the cockpit device, touches back to it.
ipad_display_enabled = true
ipad_screen_path = screen.png
ipad_interaction_enabled = true
ipad_interaction_host = 127.0.0.1
ipad_interaction_port = $RELAY_PORT
CFG
CAPTURE="$BUILD/demo-tablet.png"
rm -f "$CAPTURE"
"$CLI" sample-screen "$ROOT/Resources/plugins/Corvisk/screen.png"
# The simulator's own navigation data names its AIRAC cycle; the plug-in never makes one up.
mkdir -p "$ROOT/Custom Data"
echo "AIRAC cycle    : 2401" > "$ROOT/Custom Data/cycle_info.txt"

echo "== Package folders"
find "$BUILD/package" build/windows/package -type f | sort

# Each program's lines carry its name, as they interleave.
label() { sed -u "s/^/$1 | /"; }

PIDS=()
trap 'for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

echo "== Plug-in in the headless simulator for $SECONDS_TO_RUN s, listening on 127.0.0.1:$PORT"
# The stand-in shows a device only where the aircraft binds it or in its pop-up. A real-time run
# takes no verbs, so nothing could open the pop-up: the aircraft is the SR22 with the tablet
# attachment, which binds the device.
"$BUILD/simhost-bin/corvisk-simhost" --plugin "$BUILD/package/Corvisk/lin_x64/Corvisk.xpl" --root "$ROOT" \
    --navdata tests/fixtures/navdata-pnw.txt --seconds "$SECONDS_TO_RUN" --screen-capture "$CAPTURE" \
    --aircraft-binds-device Corvisk_iPad \
    > >(label "sim     ") 2>&1 &
PIDS+=($!)
SIM_PID=$!
sleep 0.5

echo "== corvisk-cli watch: beacons to the plug-in, prints the telemetry once a second"
"$CLI" watch --plugin "127.0.0.1:$PORT" --bind 127.0.0.1 --seconds "$((SECONDS_TO_RUN - 1))" \
    > >(label "watch   ") 2>&1 &
PIDS+=($!)
WATCH_PID=$!
sleep 2

echo "== corvisk-cli guidance: climb to 6500 ft at 91 KIAS, holding heading"
"$CLI" guidance --altitude 6500 --speed 91 --heading --source demo --plugin "127.0.0.1:$PORT" | label "guidance"
sleep 2

echo "== corvisk-cli route: Seattle to Portland with the ILS 10R approach, direct to Battle Ground"
"$CLI" route KSEA:47.449,-122.309:airport SEA:47.435,-122.310:vor BTG:45.748,-122.592:vor \
    KPDX:45.588,-122.597:airport --approach KPDX/I10R/RW10R --direct-to BTG \
    --constraint RIVRS:45.66,-122.836:3000 --constraint DUKKS:45.629,-122.738:2200:at \
    --plugin "127.0.0.1:$PORT" | label "route   "
sleep 2

echo "== corvisk-cli metar: Moffett Field's weather into the simulator"
"$CLI" metar "KNUQ 161756Z 27012G20KT 10SM FEW050 BKN250 15/10 A2992" --elevation 34 \
    --plugin "127.0.0.1:$PORT" | label "metar   "

wait "$WATCH_PID"
wait "$SIM_PID"

if [ -s "$CAPTURE" ]; then
    echo "== The virtual iPad's screen as the simulator drew it in the cockpit: $CAPTURE"
else
    echo "== The virtual iPad was not drawn (no OpenGL context on this machine); see the sim lines above"
fi

echo "== corvisk-cli relay on 127.0.0.1:$RELAY_PORT; a scripted session taps, drags and pinches the tablet"
"$CLI" relay --port "$RELAY_PORT" --seconds 4 > >(label "relay   ") 2>&1 &
PIDS+=($!)
RELAY_PID=$!
sleep 0.5
# Device pixels, origin at the bottom left of the 960 x 666 screen; status 1 down, 2 drag, 3 up.
# This session flies a stock aircraft, which binds no tablet: the pilot opens the iPad's pop-up from
# the Plugins menu, the way the plug-in offers it there.
"$BUILD/simhost-bin/corvisk-simhost" --plugin "$BUILD/package/Corvisk/lin_x64/Corvisk.xpl" --root "$ROOT" \
    --control <<'SCRIPT' | label "tablet  "
start
enable
menus
menu-pick Corvisk/Show iPad
avionics
draw Corvisk_iPad
pixel 4 4
touch Corvisk_iPad 480 333 1
touch Corvisk_iPad 560 300 2
touch Corvisk_iPad 560 300 3
scroll Corvisk_iPad 480 333 0 2
stop
SCRIPT
wait "$RELAY_PID"
trap - EXIT
