#!/usr/bin/env bash
# The whole program's memory with long files on the players beside the main track (count track, extra
# track, training tracks, the count-track picker's preview): the peak of the host process (VmHWM,
# reset between the phases) and how long the commands take to be answered and heard. Needs the
# ffmpeg command line (Debian package ffmpeg) to make the media; binds 127.0.0.1 only.
#
#   bench/other_players_memory_bench.sh [path/to/kvo_app] [media folder to keep between runs]
#
# The program must have the input driver of the test builds (the preview is tapped in the picker
# dialog); without a program at the path, build/release-input is configured (Release, with it) and
# built. The media:
#   long3h.mp3   a 3-hour tone at 128 kbit/s;  hour1.mp3, hour2.mp3  1-hour tones at 128 kbit/s;
#   preview.wav  a 1-hour tone (16-bit, 44.1 kHz);  short.mp3  a 3-minute tone, the main track.
# Phases (goal: the peak under 700 MB in each; a play or mode answered within 1 s):
#   1. count      the current team's count track is long3h.mp3: the host starts and idles 60 s;
#   2. extra      its extra track (long3h.mp3) played by a remote: the answer and the time until its
#                 position moves; heard for 10 s;
#   3. training   the training mode whose folder holds long3h.mp3 and the two 1-hour ones opened by a
#                 remote (set_special_mode), played, then a skip from one 1-hour track to the other;
#   4. preview    the count-track picker opened by a remote and preview.wav previewed in it for 10 s.
set -euo pipefail
cd "$(dirname "$0")/.."

APP=${1:-build/release-input/runner/kvo_app}
MEDIA=${2:-}
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (apt-get install ffmpeg)"; exit 2; }
if [ ! -x "$APP" ]; then
    [ "$APP" = build/release-input/runner/kvo_app ] || { echo "no program at $APP"; exit 2; }
    nice cmake -S . -B build/release-input -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVO_BUILD_TESTS=ON \
        -DKVO_BUILD_BENCH=OFF -DKVO_UNITY_BUILD=ON
    nice cmake --build build/release-input --parallel 3 --target kvo_app
fi

WORK=$(mktemp -d)
APP_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
[ -n "$MEDIA" ] || MEDIA="$WORK/media"
mkdir -p "$MEDIA"

tone() { # name seconds frequency [mp3 bit rate]
    [ -s "$MEDIA/$1" ] && return 0
    echo "making $1"
    if [ -n "${4:-}" ]; then
        ffmpeg -v error -y -f lavfi -i "sine=f=$3:d=$2:sample_rate=44100" -ac 2 -b:a "$4" "$MEDIA/$1"
    else
        ffmpeg -v error -y -f lavfi -i "sine=f=$3:d=$2:sample_rate=44100" -ac 2 "$MEDIA/$1"
    fi
}
tone long3h.mp3 10800 330 128k
tone hour1.mp3 3600 440 128k
tone hour2.mp3 3600 550 128k
tone preview.wav 3600 660
tone short.mp3 180 770 128k

DATA="$WORK/local/Korvanto/data"
SALLY="$WORK/sally"
mkdir -p "$WORK/roaming/trelmon/kvo_app" "$DATA" "$SALLY" "$WORK/xdg" "$WORK/home/.config/trelmon/kvo_app"
chmod 700 "$WORK/xdg"
ln -s "$MEDIA/long3h.mp3" "$SALLY/a-long3h.mp3"
ln -s "$MEDIA/hour1.mp3" "$SALLY/b-hour1.mp3"
ln -s "$MEDIA/hour2.mp3" "$SALLY/c-hour2.mp3"
# The picker lists the Cadenzo folder of the runtime beside the program: the program runs from a copy
# whose runtime is the built one with preview.wav as its only count track.
RUNTIME="$(dirname "$APP")/data/mirel_assets/korvanto_runtime"
PROGRAM="$WORK/program"
mkdir -p "$PROGRAM/data/mirel_assets/korvanto_runtime/library/Cadenzo"
cp "$APP" "$PROGRAM/kvo_app"
for entry in "$RUNTIME"/*; do
    [ "$(basename "$entry")" = library ] || ln -s "$(realpath "$entry")" "$PROGRAM/data/mirel_assets/korvanto_runtime/"
done
for entry in "$RUNTIME"/library/*; do
    [ "$(basename "$entry")" = Cadenzo ] || ln -s "$(realpath "$entry")" "$PROGRAM/data/mirel_assets/korvanto_runtime/library/"
done
ln -s "$MEDIA/preview.wav" "$PROGRAM/data/mirel_assets/korvanto_runtime/library/Cadenzo/preview.wav"
python3 - "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json" "$SALLY" <<'PY'
import json, sys
json.dump({"mirel.kvo_app_mode": "player", "mirel.kvo_special_sally_folder": sys.argv[2]}, open(sys.argv[1], "w"))
PY
cp "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json" "$WORK/home/.config/trelmon/kvo_app/"
python3 - "$DATA/studio_config.json" "$MEDIA" <<'PY'
import json, sys
media = sys.argv[2]
team = {"id": "team-0", "name": "Team 0", "category": "Senior", "club": "Verein",
        "segments": [{"name": "Teil 1", "start": 0, "end": 15}], "track": f"{media}/short.mp3",
        "czTrack": f"{media}/long3h.mp3",
        "extraTracks": [{"id": "x1", "name": "Einlauf", "track": f"{media}/long3h.mp3"}]}
json.dump({"teams": [team], "currentId": "team-0"}, open(sys.argv[1], "w"))
PY

HOST_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
HOME="$WORK/home" APPDATA="$WORK/roaming" LOCALAPPDATA="$WORK/local" XDG_CONFIG_HOME="$WORK/home/.config" \
XDG_DATA_HOME="$WORK/home/.local/share" XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/xdg" \
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software KVO_LAN_SCAN_HOSTS= KVO_NATIVE_INTRO_PLAYED=1 \
KVO_SERVER_BIND=127.0.0.1 KVO_SERVER_PORT=$HOST_PORT KVO_TEST_INPUT_SOCKET="$WORK/input.sock" \
"$PROGRAM/kvo_app" > "$WORK/app.log" 2>&1 &
APP_PID=$!

python3 - "$APP_PID" "$HOST_PORT" "$WORK/app.log" "$WORK/input.sock" <<'PY'
import json, socket, sys, threading, time, urllib.error, urllib.request

pid, port, log, input_socket = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
base = f"http://127.0.0.1:{port}"

def status(key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return 0.0

def reset_peak():
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")

def state():
    with urllib.request.urlopen(base + "/api/state", timeout=10) as r:
        return json.load(r)

def cmd(action, **fields):
    """Seconds until the command is answered, and the answer's status."""
    body = json.dumps({"action": action, **fields}).encode()
    req = urllib.request.Request(base + "/api/cmd", body, {"Content-Type": "application/json"})
    started = time.monotonic()
    try:
        with urllib.request.urlopen(req, timeout=120) as r:
            r.read()
            code = r.status
    except urllib.error.HTTPError as error:
        code = error.code
    return time.monotonic() - started, code

def wait(condition, seconds):
    """Seconds until the condition holds on the state document (inf after `seconds`)."""
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        try:
            if condition(state()):
                return time.monotonic() - started
        except OSError:
            pass
        time.sleep(0.02)
    return float("inf")

def tap(name):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(20)
        s.connect(input_socket)
        s.sendall((json.dumps({"op": "tap", "name": name}) + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
        return json.loads(answer or b"{}")

def line(name, extra=""):
    print(f"{name:<40} peak {status('VmHWM'):7.0f} MB   now {status('VmRSS'):7.0f} MB   {extra}", flush=True)

def logged(text):
    return text in open(log, errors="replace").read()

deadline = time.monotonic() + 120
while time.monotonic() < deadline:
    if logged("Korvanto ist bereit"):
        break
    time.sleep(0.25)
else:
    sys.exit("the host did not start")

# 1. the current team's 3-hour count track, nothing played
started = time.monotonic()
marks = []
for at in (10, 30, 60):
    time.sleep(max(0.0, started + at - time.monotonic()))
    marks.append(f"{at}s {status('VmRSS'):.0f}")
line("1 count track 3 h, idle 60 s", "RSS " + ", ".join(marks) + " MB" +
     ("" if logged("Cadenzo-Track passt nicht") else "  (no log line)"))

# 2. the 3-hour extra track played by a remote
reset_peak()
answered, code = cmd("play_extra_track", id="x1")
heard = wait(lambda s: s["extraTrackPlaying"] and s["extraTrackCurrentTime"] > 0.1, 30)
time.sleep(10)
line("2 extra track 3 h played 10 s", f"answered {code} after {answered:.2f} s, heard after {answered + heard:.2f} s" +
     ("" if logged("Einspieler passt nicht") else "  (no log line)"))
cmd("pause_main")
time.sleep(1)

# 3. training: the mode opened on the 3-hour track, played, then a skip between the 1-hour ones
reset_peak()
opened, code = cmd("set_special_mode", val="sally")
played, _ = cmd("special_play")
playing = wait(lambda s: s["specialPlaying"], 30)
time.sleep(5)
line("3 training opened (3 h), played 5 s", f"mode answered {code} after {opened:.2f} s, play after {played:.2f} s")
reset_peak()
selected, code = cmd("special_select", index=1)
time.sleep(3)
skipped, skip_code = cmd("special_next")
time.sleep(5)
line("3 training skip 1 h -> 1 h, 5 s", f"select {code} after {selected:.2f} s, skip {skip_code} after {skipped:.2f} s, "
     f"playing: {state()['specialPlaying']}")
cmd("special_stop")
time.sleep(1)

# 4. the count-track picker's preview of a 1-hour WAV
reset_peak()
picker = threading.Thread(target=lambda: cmd("pick_cz"))
picker.start()
time.sleep(2)
preview = tap("cadenzo-preview")
time.sleep(10)
line("4 preview 1 h WAV, 10 s", ("tapped" if preview.get("ok") else f"not tapped: {preview}") +
     ("" if logged("Cadenzo-Vorhören passt nicht") else "  (no log line)"))
tap("cadenzo-cancel")
picker.join(30)
print("goal: peak < 700 MB in each phase, commands answered within 1 s")
PY
grep -h "passt nicht in den Arbeitsspeicher\|länger als angegeben\|konnte nicht\|Cadenzo\|Vorhören" "$WORK/app.log" | head -20 || true
