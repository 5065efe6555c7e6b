#!/usr/bin/env bash
# CPU of an idle remote beside the idle host it mirrors: a host with a seeded library and a remote
# connected to it on loopback, each fullscreen on an Xvfb display of its own (1920x1080, Mesa
# llvmpipe, as on a PC without a GPU), nothing playing, no input. After a settling time both
# processes' CPU (user + system, all threads) is read from /proc over the measured window and printed
# with the remote's share of the host's. Needs Xvfb; binds 127.0.0.1 only, discovery probes nothing.
#
#   bench/idle_cpu_bench.sh [path/to/kvo_app] [seconds measured (30)] [seconds settling first (65)]
#
# The remote counts as in use for a minute after its connect (its heartbeats pulse the status dot
# meanwhile), so the default settling time lets it become idle first.
#
# KVO_IDLE_BENCH_HOST_VIEW=control-center opens the host's control center before measuring (through
# the host's own /api/cmd, from loopback). KVO_IDLE_BENCH_REMOTE=0 starts no remote: the host alone.
# KVO_IDLE_BENCH_KEEP=1 leaves the work folder with both logs. Besides the CPU, the frames each
# program drew in the window are counted from Qt's render loop timing in its log.
set -euo pipefail
trap "exit 130" INT TERM

APP=${1:-build/release/runner/kvo_app}
MEASURE_SECONDS=${2:-30}
SETTLE_SECONDS=${3:-65}
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)"; exit 2; }
[ -x "$APP" ] || { echo "no program at $APP"; exit 2; }

WORK=$(mktemp -d)
PIDS=()
DISPLAY_PIDS=()
cleanup() {
    local pid
    # The programs end before their displays do.
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    for pid in "${DISPLAY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ "${KVO_IDLE_BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
free_display() {
    local n
    for n in $(seq 140 199); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; return; }
    done
    echo "no free X display" >&2; exit 1
}
# Started here, not in a command substitution: the cleanup must know every process.
start_display() { # -> DISPLAY_NUMBER
    DISPLAY_NUMBER=$(free_display)
    Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    DISPLAY_PIDS+=($!)
    for _ in $(seq 1 40); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.25; done
}
home() { # name preferences-json
    mkdir -p "$WORK/$1/roaming/trelmon/kvo_app" "$WORK/$1/local/Korvanto" "$WORK/$1/config" "$WORK/$1/runtime"
    chmod 700 "$WORK/$1/runtime"
    echo "$2" > "$WORK/$1/roaming/trelmon/kvo_app/kvo_preferences.json"
}
start_app() { # name display port -> APP_PID
    env HOME="$WORK/$1" APPDATA="$WORK/$1/roaming" LOCALAPPDATA="$WORK/$1/local" XDG_CONFIG_HOME="$WORK/$1/config" \
        XDG_DATA_HOME="$WORK/$1/data" XDG_CACHE_HOME="$WORK/$1/cache" XDG_RUNTIME_DIR="$WORK/$1/runtime" \
        DISPLAY=":$2" QT_QPA_PLATFORM=xcb KVO_LAN_SCAN_HOSTS= KVO_NATIVE_INTRO_PLAYED=1 \
        KVO_SERVER_BIND=127.0.0.1 KVO_SERVER_PORT="$3" QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true" \
        "$APP" > "$WORK/$1.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Frames drawn so far: one line of the render loop's timing each.
frames() { grep -ciE "frame rendered" "$WORK/$1.log" || true; }
WITH_REMOTE=${KVO_IDLE_BENCH_REMOTE:-1}

HOST_PORT=$(free_port)
REMOTE_PORT=$(free_port)
start_display
HOST_DISPLAY=$DISPLAY_NUMBER
if [ "$WITH_REMOTE" = 1 ]; then
    start_display
    REMOTE_DISPLAY=$DISPLAY_NUMBER
fi

home host '{"mirel.kvo_app_mode":"player","mirel.kvo_startup_intro_enabled":false}'
python3 - "$WORK/host/local/Korvanto/data/studio_config.json" <<'PY'
import json, os, sys
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
teams = []
for t in range(12):
    cuts = [{"name": f"Teil {c + 1}", "start": c * 20, "end": c * 20 + 15} for c in range(8)]
    teams.append({"id": f"team-{t}", "name": f"Team {t}", "category": "Senior", "club": "Verein",
                  "segments": cuts, "extraTracks": [{"id": f"x{t}", "name": "Einlauf", "track": None}]})
json.dump({"teams": teams, "currentId": "team-0"}, open(sys.argv[1], "w"))
PY
home remote "{\"mirel.kvo_app_mode\":\"remote\",\"mirel.kvo_remote_name\":\"Tablet 1\",\"mirel.kvo_remote_last_server_url\":\"http://127.0.0.1:$HOST_PORT\"}"

start_app host "$HOST_DISPLAY" "$HOST_PORT"
HOST_PID=$APP_PID
for _ in $(seq 1 120); do grep -qs "Korvanto ist bereit" "$WORK/host.log" && break; sleep 0.25; done
grep -qs "Korvanto ist bereit" "$WORK/host.log" || { cat "$WORK/host.log"; echo "host did not start"; exit 1; }
if [ "$WITH_REMOTE" = 1 ]; then
    start_app remote "$REMOTE_DISPLAY" "$REMOTE_PORT"
    REMOTE_PID=$APP_PID
    # Connected: the host lists the remote in its registry.
    for _ in $(seq 1 120); do
        curl -s "http://127.0.0.1:$HOST_PORT/api/remotes" | grep -q '"Tablet 1"' && break
        sleep 0.25
    done
    curl -s "http://127.0.0.1:$HOST_PORT/api/remotes" | grep -q '"Tablet 1"' ||
        { tail -20 "$WORK/remote.log"; echo "the remote did not connect"; exit 1; }
fi
if [ "${KVO_IDLE_BENCH_HOST_VIEW:-}" = control-center ]; then
    curl -s -X POST -H 'Content-Type: application/json' -d '{"action":"open_control_center"}' \
        "http://127.0.0.1:$HOST_PORT/api/cmd" >/dev/null
fi
sleep "$SETTLE_SECONDS" & wait $!

HZ=$(getconf CLK_TCK)
HOST_BEFORE=$(ticks "$HOST_PID")
HOST_FRAMES_BEFORE=$(frames host)
if [ "$WITH_REMOTE" = 1 ]; then
    REMOTE_BEFORE=$(ticks "$REMOTE_PID")
    REMOTE_FRAMES_BEFORE=$(frames remote)
fi
START=$(date +%s.%N)
sleep "$MEASURE_SECONDS" & wait $!
HOST_AFTER=$(ticks "$HOST_PID")
HOST_FRAMES_AFTER=$(frames host)
REMOTE_ARGS=()
if [ "$WITH_REMOTE" = 1 ]; then
    REMOTE_AFTER=$(ticks "$REMOTE_PID")
    REMOTE_FRAMES_AFTER=$(frames remote)
    REMOTE_ARGS=("$REMOTE_BEFORE" "$REMOTE_AFTER" "$REMOTE_FRAMES_BEFORE" "$REMOTE_FRAMES_AFTER")
fi
END=$(date +%s.%N)
for pid in "${PIDS[@]}"; do
    kill -0 "$pid" 2>/dev/null || { echo "a program ended early"; exit 1; }
done

python3 - "$HZ" "$START" "$END" "${KVO_IDLE_BENCH_HOST_VIEW:-main view}" "$HOST_BEFORE" "$HOST_AFTER" \
    "$HOST_FRAMES_BEFORE" "$HOST_FRAMES_AFTER" "${REMOTE_ARGS[@]}" <<'PY'
import sys
hz, start, end, view = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
wall = end - start
def figures(name, before, after, frames_before, frames_after):
    cpu = (int(after) - int(before)) / hz
    frames = int(frames_after) - int(frames_before)
    print(f"  {name:6} {cpu:7.2f} s CPU  {100 * cpu / wall:6.1f} %  {frames:5d} frames ({frames / wall:.1f}/s)")
    return cpu
with_remote = len(sys.argv) > 9
print(f"idle over {wall:.1f} s (1920x1080, Xvfb, llvmpipe), host showing its {view}, "
      + ("a remote connected:" if with_remote else "no remote:"))
host = figures("host", *sys.argv[5:9])
if with_remote:
    remote = figures("remote", *sys.argv[9:13])
    print(f"  remote / host: {remote / host:.2f}" if host > 0 else "  remote / host: host used no measurable CPU")
PY
grep -hE "fehlgeschlagen|konnte nicht" "$WORK"/*.log | grep -v "Account-Dienst" || true
