#!/usr/bin/env bash
# Throughput and latency of the host's /api/state on loopback, beside nginx serving a static copy of
# the same document. Needs wrk and nginx (Debian packages); binds 127.0.0.1 only.
#
#   bench/state_bench.sh [path/to/kvo_app] [seconds per run]
#
# The host runs headless with a seeded library of 12 teams (8 cuts each). nginx runs with one
# worker process, as the host serves on one thread.
set -euo pipefail

APP=${1:-build/release/runner/kvo_app}
SECONDS_PER_RUN=${2:-10}
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 2; }
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "nginx is missing (apt-get install nginx-light)"; exit 2; }
[ -x "$APP" ] || { echo "no program at $APP"; exit 2; }

WORK=$(mktemp -d)
APP_PID=""
NGINX_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
HOST_PORT=$(free_port)
NGINX_PORT=$(free_port)

mkdir -p "$WORK/roaming/trelmon/kvo_app" "$WORK/local/Korvanto/data" "$WORK/www"
echo '{"mirel.kvo_app_mode":"player"}' > "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json"
python3 - "$WORK/local/Korvanto/data/studio_config.json" <<'PY'
import json, sys
teams = []
for t in range(12):
    cuts = [{"name": f"Teil {c + 1}", "start": c * 20, "end": c * 20 + 15} for c in range(8)]
    teams.append({"id": f"team-{t}", "name": f"Team {t}", "category": "Senior", "club": "Verein",
                  "segments": cuts, "extraTracks": [{"id": f"x{t}", "name": "Einlauf", "track": None}]})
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

curl -s "http://127.0.0.1:$HOST_PORT/api/state" > "$WORK/www/state.json"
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

echo "document: $(wc -c < "$WORK/www/state.json") bytes, 12 teams"
run() { # name url connections
    local out rps p99
    out=$(wrk -t1 -c"$3" -d"${SECONDS_PER_RUN}s" --latency "$2")
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    printf '%-6s %3s connections: %10s req/s   p99 %s\n' "$1" "$3" "$rps" "$p99"
}
for c in 1 20; do
    run host "http://127.0.0.1:$HOST_PORT/api/state" "$c"
    run nginx "http://127.0.0.1:$NGINX_PORT/api/state" "$c"
done
grep -E "fehlgeschlagen|konnte nicht" "$WORK/app.log" || true
