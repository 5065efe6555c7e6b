#!/usr/bin/env bash
# The host's memory while clients pipeline requests for /api/state and never read the answers, and
# how long a ping from other clients waits meanwhile; and how fast remotes that poll /api/state and
# read every answer are served. Binds 127.0.0.1 only; the clients connect from 127.0.0.2 and up.
#
#   bench/unread_answers_bench.sh [path/to/kvo_app] [seconds per run] [run ...]
#
# A run is "LIBRARY:LOAD". LIBRARY is "TxC", a seeded library of T teams with C cuts each (one host
# start per library, runs on the same library share it). LOAD is
#   "N"          N connections, each from an address of its own, 20,000 requests each;
#   "AxCxR"      A addresses with C connections each, R requests per connection;
#   "remotesN"   N remotes that poll /api/state every 500 ms (the pace of an idle remote; the next
#                poll is asked 500 ms after the last was, or at once when its answer came later),
#                each on a kept-alive connection of its own and reading every answer; they all
#                join at once, and what they get in their first 2 s is not counted.
# By default "40x12:1 40x12:4 40x12:10x32x2000 300x20:10x32x4 300x8:remotes60": the small
# document as before, then 320 connections (32 is an address's share of the host's connections)
# that ask four times each on a library of 300 teams with 20 cuts, and 60 polling remotes on 300
# teams with 8 cuts.
#
# Each host's memory is let settle after its start before its first run. A pipelining connection
# sends its requests as fast as the host takes them and reads nothing. Meanwhile two clients from
# two further addresses ping the host, each every 100 ms, one ping after another. Printed per run: the host's resident memory before, its peak during and its level at the
# end of the run, 2 s after the clients closed and, for runs of few requests per connection, after
# the host's time-out closed the connections (the clients kept them open); the requests the
# clients got to send, and the slowest and median ping and how many took 250 ms and 1 s or more; a
# ping without an answer within 15 s counts as inf. For remotes: the time from asking to the last
# byte of the document (median, 95th percentile, slowest) and the polls each remote got per second.
set -euo pipefail

APP=${1:-build/release/runner/kvo_app}
SECONDS_PER_RUN=${2:-10}
shift $(( $# > 2 ? 2 : $# ))
RUNS=("$@")
[ ${#RUNS[@]} -gt 0 ] || RUNS=(40x12:1 40x12:4 40x12:10x32x2000 300x20:10x32x4 300x8:remotes60)
[ -x "$APP" ] || { echo "no program at $APP"; exit 2; }

WORK=$(mktemp -d)
APP_PID=""
HOST_PORT=""
LIBRARY=""
stop_host() {
    if [ -n "$APP_PID" ]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=""
    fi
}
cleanup() {
    stop_host
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# Starts a fresh host on a library of $1 teams with $2 cuts each.
start_host() {
    local teams=$1 cuts=$2
    stop_host
    rm -rf "$WORK/home" "$WORK/roaming" "$WORK/local" "$WORK/xdg"
    HOST_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
    mkdir -p "$WORK/roaming/trelmon/kvo_app" "$WORK/local/Korvanto/data" "$WORK/xdg" "$WORK/home"
    chmod 700 "$WORK/xdg"
    echo '{"mirel.kvo_app_mode":"player"}' > "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json"
    mkdir -p "$WORK/home/.config/trelmon/kvo_app"
    cp "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json" "$WORK/home/.config/trelmon/kvo_app/"
    python3 - "$WORK/local/Korvanto/data/studio_config.json" "$teams" "$cuts" <<'PY'
import json, sys
teams = []
for t in range(int(sys.argv[2])):
    cuts = [{"name": f"Teil {c + 1}", "start": c * 20, "end": c * 20 + 15} for c in range(int(sys.argv[3]))]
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
    grep -q "Korvanto ist bereit" "$WORK/app.log" || { echo "the host did not start"; tail -20 "$WORK/app.log"; ps -o pid,stat,args -p "$APP_PID"; exit 1; }
    # The host's memory settles in its first seconds (it reads its own state document, too): the
    # runs start once it has not grown by 2 MB in 2 s (at most 30 s).
    python3 - "$APP_PID" <<'PY'
import sys, time
def rss_kb():
    with open(f"/proc/{sys.argv[1]}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
end = time.monotonic() + 30
last = rss_kb()
while time.monotonic() < end:
    time.sleep(2)
    now = rss_kb()
    if now - last < 2048:
        break
    last = now
PY
}

for RUN in "${RUNS[@]}"; do
    case "$RUN" in
        *:*) WANTED=${RUN%%:*}; LOAD=${RUN#*:} ;;
        *) WANTED=40x12; LOAD=$RUN ;;
    esac
    if [ "$WANTED" != "$LIBRARY" ]; then
        start_host "${WANTED%x*}" "${WANTED#*x}"
        LIBRARY=$WANTED
    fi
    python3 - "$APP_PID" "$HOST_PORT" "$SECONDS_PER_RUN" "$LOAD" "$LIBRARY" <<'PY'
import asyncio, select, socket, statistics, sys, threading, time

pid, port, seconds, run, library = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
# The host closes a connection after this long without taking a byte (and a little more).
HOST_TIMEOUT_S = 32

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

def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]

size = document_size()
before = rss_mb()

if run.startswith("remotes"):
    import multiprocessing
    count = int(run[len("remotes"):])
    # The remotes run in a few processes, so that reading the answers does not wait for one
    # Python thread.
    processes = min(6, count)

    async def remote(index, counted_from, end, latencies, polls):
        reader, writer = await asyncio.open_connection("127.0.0.1", port,
                                                       local_addr=(f"127.0.0.{2 + index // 30}", 0),
                                                       limit=1 << 20)
        next_poll = time.monotonic()
        while True:
            now = time.monotonic()
            if now < next_poll:
                await asyncio.sleep(next_poll - now)
            if time.monotonic() >= end:
                break
            asked = time.monotonic()
            next_poll = asked + 0.5
            writer.write(f"GET /api/state?t={int(time.time() * 1000)}&cid=bench-remote-{index}"
                         f"&cname=Remote%20{index}&native=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            head = await reader.readuntil(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":", 1)[1])
            await reader.readexactly(length)
            if asked >= counted_from:
                latencies.append(time.monotonic() - asked)
                polls[index] += 1
        writer.close()

    def remotes(indices, counted_from, end, results):
        latencies, polls = [], {i: 0 for i in indices}
        async def all_of():
            await asyncio.gather(*(remote(i, counted_from, end, latencies, polls) for i in indices))
        asyncio.run(all_of())
        results.put((latencies, polls))

    peak = before
    # The remotes all join at once: the polls of the first 2 s are not counted.
    counted_from = time.monotonic() + 2
    end = counted_from + seconds
    results = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=remotes,
                                       args=(list(range(k, count, processes)), counted_from, end, results))
               for k in range(processes)]
    for worker in workers:
        worker.start()
    latencies, polls = [], {}
    while len(polls) < count:
        try:
            more_latencies, more_polls = results.get(timeout=0.05)
            latencies += more_latencies
            polls.update(more_polls)
        except Exception:
            pass
        peak = max(peak, rss_mb())
    for worker in workers:
        worker.join()
    rates = sorted(p / seconds for p in polls.values())
    print(f"{library}: {count} remotes polling every 500 ms, /api/state {size // 1024} KB: answer median "
          f"{statistics.median(latencies) * 1000:.1f} ms, 95th percentile {percentile(latencies, 0.95) * 1000:.1f} ms, "
          f"slowest {max(latencies) * 1000:.0f} ms; polls per remote and second: slowest remote {rates[0]:.2f}, "
          f"median {statistics.median(rates):.2f} ({sum(polls.values())} polls in {seconds:.0f} s); "
          f"RSS before {before:.0f} MB, peak {peak:.0f} MB")
    sys.exit(0)

if "x" in run:
    addresses, per_address, requests_each = (int(part) for part in run.split("x"))
else:
    addresses, per_address, requests_each = int(run), 1, 20000
connections = addresses * per_address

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
after_timeout = ""
if requests_each <= 16:
    # The clients keep their connections open and read nothing: the host's time-out ends them.
    waited_until = time.monotonic() + HOST_TIMEOUT_S
    while time.monotonic() < waited_until:
        peak = max(peak, rss_mb())
        time.sleep(0.25)
    after_timeout = f", after the host's time-out {rss_mb():.0f} MB"
for c in clients:
    c[0].close()
time.sleep(2)
slow = sum(1 for p in pings if p >= 0.25)
slower = sum(1 for p in pings if p >= 1.0)
print(f"{library}: {connections} connection(s) from {addresses} address(es), {requests_each} requests each, "
      f"/api/state {size // 1024} KB: RSS before {before:.0f} MB, peak {peak:.0f} MB (+{peak - before:.0f}), "
      f"at the end {after:.0f} MB{after_timeout}, 2 s after closing {rss_mb():.0f} MB; {sent} requests sent; "
      f"ping slowest {max(pings) * 1000:.0f} ms, median {statistics.median(pings) * 1000:.1f} ms, "
      f"{slow} of {len(pings)} at 250 ms or more, {slower} at 1 s or more")
PY
done
