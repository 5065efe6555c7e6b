#!/usr/bin/env bash
# The host's memory while clients pipeline requests for /api/state and never read the answers, and
# how long a ping from other clients waits meanwhile. Binds 127.0.0.1 only; the clients connect
# from 127.0.0.2 and up.
#
#   bench/unread_answers_bench.sh [path/to/kvo_app] [seconds per run] [run ...]
#
# A run is "N" (N connections, each from an address of its own, 20,000 requests each) or
# "AxCxR" (A addresses with C connections each, R requests per connection); by default
# "1 4 10x32x2000", the last one as a crowded venue network would: 32 connections is an address's
# share of the host's connections.
#
# The host runs headless with a seeded library of 40 teams (12 cuts each). Each client connection
# sends its requests as fast as the host takes them and reads nothing. Meanwhile two clients from
# two further addresses ping the host, each every 100 ms, one ping after another. Printed per run:
# the host's resident memory before, its peak during and its level at the end of the run, the
# requests the clients got to send, and the slowest and median ping and how many took 250 ms or
# more; a ping without an answer within 15 s counts as inf.
set -euo pipefail

APP=${1:-build/release/runner/kvo_app}
SECONDS_PER_RUN=${2:-10}
shift $(( $# > 2 ? 2 : $# ))
RUNS=("$@")
[ ${#RUNS[@]} -gt 0 ] || RUNS=(1 4 10x32x2000)
[ -x "$APP" ] || { echo "no program at $APP"; exit 2; }

WORK=$(mktemp -d)
APP_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

HOST_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
mkdir -p "$WORK/roaming/trelmon/kvo_app" "$WORK/local/Korvanto/data" "$WORK/xdg" "$WORK/home"
chmod 700 "$WORK/xdg"
echo '{"mirel.kvo_app_mode":"player"}' > "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json"
mkdir -p "$WORK/home/.config/trelmon/kvo_app"
cp "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json" "$WORK/home/.config/trelmon/kvo_app/"
python3 - "$WORK/local/Korvanto/data/studio_config.json" <<'PY'
import json, sys
teams = []
for t in range(40):
    cuts = [{"name": f"Teil {c + 1}", "start": c * 20, "end": c * 20 + 15} for c in range(12)]
    teams.append({"id": f"team-{t}", "name": f"Team {t}", "category": "Senior", "club": "Verein",
                  "segments": cuts})
json.dump({"teams": teams, "currentId": "team-0"}, open(sys.argv[1], "w"))
PY

HOME="$WORK/home" APPDATA="$WORK/roaming" LOCALAPPDATA="$WORK/local" XDG_CONFIG_HOME="$WORK/home/.config" \
XDG_DATA_HOME="$WORK/home/.local/share" XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/xdg" \
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software KVO_LAN_SCAN_HOSTS= KVO_NATIVE_INTRO_PLAYED=1 \
KVO_SERVER_BIND=127.0.0.1 KVO_SERVER_PORT=$HOST_PORT "$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!
for _ in $(seq 1 480); do
    grep -q "Korvanto ist bereit" "$WORK/app.log" && break
    sleep 0.25
done
grep -q "Korvanto ist bereit" "$WORK/app.log" || { echo "the host did not start"; tail -20 "$WORK/app.log"; exit 1; }

for RUN in "${RUNS[@]}"; do
    python3 - "$APP_PID" "$HOST_PORT" "$SECONDS_PER_RUN" "$RUN" <<'PY'
import select, socket, statistics, sys, threading, time

pid, port, seconds, run = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
if "x" in run:
    addresses, per_address, requests_each = (int(part) for part in run.split("x"))
else:
    addresses, per_address, requests_each = int(run), 1, 20000
connections = addresses * per_address

def rss_mb():
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0

def document_size():
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    data = b""
    while chunk := s.recv(1 << 16):
        data += chunk
    s.close()
    return len(data)

def ping(source):
    started = time.monotonic()
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=15, source_address=(source, 0))
        s.settimeout(15)
        s.sendall(b"GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        while s.recv(4096):
            pass
        s.close()
        return time.monotonic() - started
    except OSError:
        return float("inf")

size = document_size()
before = rss_mb()
request = b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
clients = []
for i in range(connections):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.bind((f"127.0.0.{2 + i // per_address}", 0))
    s.connect(("127.0.0.1", port))
    s.setblocking(False)
    clients.append([s, request * requests_each, 0])

peak = before
pings = []
stop = threading.Event()

def pinger(source):
    while not stop.is_set():
        pings.append(ping(source))
        stop.wait(0.1)

pinging = [threading.Thread(target=pinger, args=(f"127.0.0.{2 + addresses + k}",)) for k in range(2)]
for thread in pinging:
    thread.start()
end = time.monotonic() + seconds
while time.monotonic() < end:
    writable = [c[0] for c in clients if c[2] < len(c[1])]
    _, ready, _ = select.select([], writable, [], 0.05)
    for c in clients:
        if c[0] in ready:
            try:
                c[2] += c[0].send(c[1][c[2]:c[2] + 65536])
            except BlockingIOError:
                pass
            except OSError:
                c[2] = len(c[1])  # the host closed the connection
    peak = max(peak, rss_mb())
stop.set()
for thread in pinging:
    thread.join()
after = rss_mb()
peak = max(peak, after)
sent = sum(c[2] for c in clients) // len(request)
for c in clients:
    c[0].close()
time.sleep(2)
slow = sum(1 for p in pings if p >= 0.25)
print(f"{connections} connection(s) from {addresses} address(es), {requests_each} requests each, /api/state "
      f"{size // 1024} KB: RSS before {before:.0f} MB, peak {peak:.0f} MB (+{peak - before:.0f}), "
      f"at the end {after:.0f} MB, 2 s after closing {rss_mb():.0f} MB; {sent} requests sent; "
      f"ping slowest {max(pings) * 1000:.0f} ms, median {statistics.median(pings) * 1000:.1f} ms, "
      f"{slow} of {len(pings)} at 250 ms or more")
PY
done
