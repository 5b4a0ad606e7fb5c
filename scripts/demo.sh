#!/usr/bin/env bash
# The main job: install what is missing, build both targets and the package folders, then run the
# Linux plug-in in the headless simulator in real time while corvisk-cli watches the telemetry a
# tablet would receive. Everything stays on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TO_RUN="${DEMO_SECONDS:-10}"
PORT="${DEMO_PORT:-49042}"

scripts/install-deps.sh
scripts/build.sh

BUILD=build/linux
ROOT="$BUILD/demo-root"
rm -rf "$ROOT"
mkdir -p "$ROOT/Resources/plugins/Corvisk"
cat > "$ROOT/Resources/plugins/Corvisk/corvisk.cfg" <<CFG
# Demo: unicast to the watcher on this machine, never broadcast.
destination = 127.0.0.1
port = $PORT
rate_hz = 20
# The watcher listens on the plug-in's port on the same host; the plug-in must not compete for it.
listen_for_beacons = false
CFG

echo "== Package folders"
find "$BUILD/package" build/windows/package -type f | sort

echo "== Watching telemetry on 127.0.0.1:$PORT for $SECONDS_TO_RUN s"
"$BUILD/tools/corvisk-cli" watch --no-beacon --bind 127.0.0.1 --port "$PORT" --seconds "$((SECONDS_TO_RUN + 1))" &
WATCH_PID=$!
trap 'kill $WATCH_PID 2>/dev/null || true' EXIT
sleep 0.5

echo "== Simulator log"
"$BUILD/simhost-bin/corvisk-simhost" --plugin "$BUILD/package/Corvisk/lin_x64/Corvisk.xpl" --root "$ROOT" \
    --seconds "$SECONDS_TO_RUN"
wait $WATCH_PID
trap - EXIT
