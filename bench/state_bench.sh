#!/usr/bin/env bash
# Throughput and latency of the host's /api/state on loopback, beside nginx serving a static copy of
# the same document, while the host plays its main track into a PulseAudio null sink. Needs wrk,
# nginx and pulseaudio (Debian packages); binds 127.0.0.1 only.
#
#   bench/state_bench.sh [path/to/kvo_app] [seconds per run] [seconds of idle playing first]
#
# The host runs headless with a seeded library of 12 teams (8 cuts each); the first team's track is a
# generated two-minute tone. nginx runs with one worker process, as the host serves on one thread.
# The sound server's log is searched for underruns of the host's stream and of an idle control
# stream, per run and in all.
set -euo pipefail

APP=${1:-build/release/runner/kvo_app}
SECONDS_PER_RUN=${2:-10}
IDLE_SECONDS=${3:-0}
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 2; }
command -v pulseaudio >/dev/null || { echo "pulseaudio is missing (apt-get install pulseaudio)"; exit 2; }
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "nginx is missing (apt-get install nginx-light)"; exit 2; }
[ -x "$APP" ] || { echo "no program at $APP"; exit 2; }

WORK=$(mktemp -d)
APP_PID=""
NGINX_PID=""
PULSE_PID=""
KEEPER_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    [ -n "$KEEPER_PID" ] && kill "$KEEPER_PID" 2>/dev/null || true
    [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
HOST_PORT=$(free_port)
NGINX_PORT=$(free_port)

mkdir -p "$WORK/roaming/trelmon/kvo_app" "$WORK/local/Korvanto/data" "$WORK/www" "$WORK/xdg"
chmod 700 "$WORK/xdg"
export XDG_RUNTIME_DIR="$WORK/xdg"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$WORK/pulse.log" -vvvv \
    --load="module-null-sink sink_name=bench_null" --load=module-native-protocol-unix 2>/dev/null &
PULSE_PID=$!
for _ in $(seq 1 40); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.25; done
# A first stream on a fresh null sink can stall; one idle stream kept open avoids it.
pacat --latency-msec=20 --raw --client-name=keeper --stream-name=keeper </dev/zero &
KEEPER_PID=$!

python3 - "$WORK/tone.wav" <<'PY'
import math, struct, sys, wave
rate = 44100
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(2); out.setsampwidth(2); out.setframerate(rate)
    frame = [struct.pack("<hh", int(8000 * math.sin(2 * math.pi * 440 * i / rate)), 0) for i in range(rate)]
    out.writeframes(b"".join(frame) * 120)
PY
echo '{"mirel.kvo_app_mode":"player"}' > "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json"
python3 - "$WORK/local/Korvanto/data/studio_config.json" "$WORK/tone.wav" <<'PY'
import json, sys
teams = []
for t in range(12):
    cuts = [{"name": f"Teil {c + 1}", "start": c * 20, "end": c * 20 + 15} for c in range(8)]
    teams.append({"id": f"team-{t}", "name": f"Team {t}", "category": "Senior", "club": "Verein",
                  "segments": cuts, "extraTracks": [{"id": f"x{t}", "name": "Einlauf", "track": None}]})
teams[0]["track"] = sys.argv[2]
json.dump({"teams": teams, "currentId": "team-0"}, open(sys.argv[1], "w"))
PY

APPDATA="$WORK/roaming" LOCALAPPDATA="$WORK/local" XDG_CONFIG_HOME="$WORK/config" \
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software KVO_LAN_SCAN_HOSTS= KVO_NATIVE_INTRO_PLAYED=1 \
KVO_SERVER_BIND=127.0.0.1 KVO_SERVER_PORT=$HOST_PORT "$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!
for _ in $(seq 1 120); do
    grep -q "Korvanto ist bereit" "$WORK/app.log" && break
    sleep 0.25
done
grep -q "Nativer Sarn-Server läuft" "$WORK/app.log" || { cat "$WORK/app.log"; echo "host did not start"; exit 1; }

state() { curl -s "http://127.0.0.1:$HOST_PORT/api/state"; }
curl -s -X POST -H 'Content-Type: application/json' -d '{"action":"play_main"}' \
    "http://127.0.0.1:$HOST_PORT/api/cmd" >/dev/null
for _ in $(seq 1 40); do
    state | python3 -c 'import json,sys; d=json.load(sys.stdin); sys.exit(0 if d["mainPlaying"] and d["currentTime"] > 0.5 else 1)' && break
    sleep 0.25
done
state | python3 -c 'import json,sys; d=json.load(sys.stdin); sys.exit(0 if d["mainPlaying"] else 1)' ||
    { tail -20 "$WORK/app.log"; echo "the main track does not play"; exit 1; }
state > "$WORK/www/state.json"
cat > "$WORK/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/nginx_error.log;
events { worker_connections 1024; }
http {
    access_log off;
    default_type application/json;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        root $WORK/www;
        location = /api/state { try_files /state.json =404; }
    }
}
CONF
"$NGINX" -c "$WORK/nginx.conf" -p "$WORK" &
NGINX_PID=$!
sleep 0.5

echo "document: $(wc -c < "$WORK/www/state.json") bytes, 12 teams, main track playing"
# Underruns since a line of the sound server's log: the host's stream, then the idle control stream
# (pacat from /dev/zero). When both run dry at once, the sound server or the machine stalled, not the host.
underruns_since() { # log line
    local lines host control
    lines=$(tail -n +"$(($1 + 1))" "$WORK/pulse.log" | grep "Implicit underrun of" || true)
    host=$(grep -v -c "'keeper'" <<<"$lines" || true)
    control=$(grep -c "'keeper'" <<<"$lines" || true)
    [ -z "$lines" ] && host=0
    echo "host $host, idle control stream $control"
}
if [ "$IDLE_SECONDS" -gt 0 ]; then
    LOG_BEFORE=$(wc -l < "$WORK/pulse.log")
    sleep "$IDLE_SECONDS"
    echo "underruns in $IDLE_SECONDS s without load: $(underruns_since "$LOG_BEFORE")"
fi
LOG_BEFORE=$(wc -l < "$WORK/pulse.log")
POSITION_BEFORE=$(state | python3 -c 'import json,sys; print(json.load(sys.stdin)["currentTime"])')
START=$(date +%s.%N)
run() { # name url connections
    local out rps p99 mark
    mark=$(wc -l < "$WORK/pulse.log")
    out=$(wrk -t1 -c"$3" -d"${SECONDS_PER_RUN}s" --latency "$2")
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    printf '%-6s %3s connections: %10s req/s   p99 %-8s  underruns meanwhile: %s\n' \
        "$1" "$3" "$rps" "$p99" "$(underruns_since "$mark")"
}
for c in 1 20; do
    run host "http://127.0.0.1:$HOST_PORT/api/state" "$c"
    run nginx "http://127.0.0.1:$NGINX_PORT/api/state" "$c"
done
POSITION_AFTER=$(state | python3 -c 'import json,sys; print(json.load(sys.stdin)["currentTime"])')
END=$(date +%s.%N)
echo "main track: $POSITION_BEFORE s -> $POSITION_AFTER s over $(python3 -c "print(round($END - $START, 1))") s of wall time"
echo "underruns during the runs: $(underruns_since "$LOG_BEFORE")"
grep -E "fehlgeschlagen|konnte nicht" "$WORK/app.log" || true
