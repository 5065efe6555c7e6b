#!/usr/bin/env bash
# The whole program's memory with long tracks in the library, on the Release build: the peak of the
# host process (VmHWM, reset between the phases) and its resident memory along the way. Needs the
# ffmpeg command line (Debian package ffmpeg) to make the media; binds 127.0.0.1 only.
#
#   bench/long_track_memory_bench.sh [path/to/kvo_app] [media folder to keep between runs]
#
# Without a program at the path, build/release is built first (scripts/build-release). The media:
#   understated.mp3  20 s of noise at 320 kbit/s, then a 3-hour tone at 32 kbit/s, both without a
#                    Xing header, the two files joined: the file states about 1,100 s, it lasts
#                    10,820 s (a joined or recorded mix looks like this);
#   plain.mp3        a 3-hour tone at 128 kbit/s;
#   short.mp3        a 3-minute tone, the current team's song.
# Phases (goal: the peak under 700 MB in each, under 650 MB for the plain mp3):
#   1. beside     the host starts with the three in its library, the short song's team current, and
#                 idles 60 s (the start-up warm-up runs);
#   2. understated its team selected and played, sought 30 s before its real end, played 5 s; then
#                 the first team selected again and what stays held 5 s later;
#   3. plain      its team selected (10 s, not playing), played, sought to its last 10 s (the time
#                 until the position moves is printed; goal within 1 s), back to the start, and 40
#                 times at random.
set -euo pipefail
cd "$(dirname "$0")/.."

APP=${1:-build/release/runner/kvo_app}
MEDIA=${2:-}
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (apt-get install ffmpeg)"; exit 2; }
if [ ! -x "$APP" ]; then
    [ "$APP" = build/release/runner/kvo_app ] || { echo "no program at $APP"; exit 2; }
    nice scripts/build-release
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

plain_mp3() { ffmpeg -v error -y "$@" -write_xing 0 -id3v2_version 0 -write_id3v1 0; }
if [ ! -s "$MEDIA/understated.mp3" ]; then
    echo "making understated.mp3 (a few minutes)"
    plain_mp3 -f lavfi -i "anoisesrc=d=20:c=pink:r=44100:a=0.5" -ac 2 -b:a 320k "$MEDIA/part1.mp3"
    plain_mp3 -f lavfi -i "sine=f=440:d=10800:sample_rate=44100" -ac 2 -b:a 32k "$MEDIA/part2.mp3"
    cat "$MEDIA/part1.mp3" "$MEDIA/part2.mp3" > "$MEDIA/understated.mp3"
    rm -f "$MEDIA/part1.mp3" "$MEDIA/part2.mp3"
fi
if [ ! -s "$MEDIA/plain.mp3" ]; then
    echo "making plain.mp3 (a few minutes)"
    ffmpeg -v error -y -f lavfi -i "sine=f=330:d=10800:sample_rate=44100" -ac 2 -b:a 128k "$MEDIA/plain.mp3"
fi
[ -s "$MEDIA/short.mp3" ] ||
    ffmpeg -v error -y -f lavfi -i "sine=f=550:d=180:sample_rate=44100" -ac 2 -b:a 128k "$MEDIA/short.mp3"
echo "understated.mp3: $(du -m "$MEDIA/understated.mp3" | cut -f1) MB, stated" \
     "$(ffprobe -v quiet -show_entries format=duration -of csv=p=0 "$MEDIA/understated.mp3") s"

HOST_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
mkdir -p "$WORK/roaming/trelmon/kvo_app" "$WORK/local/Korvanto/data" "$WORK/xdg" "$WORK/home/.config/trelmon/kvo_app"
chmod 700 "$WORK/xdg"
echo '{"mirel.kvo_app_mode":"player"}' > "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json"
cp "$WORK/roaming/trelmon/kvo_app/kvo_preferences.json" "$WORK/home/.config/trelmon/kvo_app/"
python3 - "$WORK/local/Korvanto/data/studio_config.json" "$MEDIA" <<'PY'
import json, sys
media = sys.argv[2]
teams = []
for t, track in enumerate(["short.mp3", "understated.mp3", "plain.mp3"]):
    cuts = [{"name": f"Teil {c + 1}", "start": c * 20, "end": c * 20 + 15} for c in range(4)]
    teams.append({"id": f"team-{t}", "name": f"Team {t}", "category": "Senior", "club": "Verein",
                  "segments": cuts, "track": f"{media}/{track}"})
json.dump({"teams": teams, "currentId": "team-0"}, open(sys.argv[1], "w"))
PY

HOME="$WORK/home" APPDATA="$WORK/roaming" LOCALAPPDATA="$WORK/local" XDG_CONFIG_HOME="$WORK/home/.config" \
XDG_DATA_HOME="$WORK/home/.local/share" XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/xdg" \
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software KVO_LAN_SCAN_HOSTS= KVO_NATIVE_INTRO_PLAYED=1 \
KVO_SERVER_BIND=127.0.0.1 KVO_SERVER_PORT=$HOST_PORT "$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!

python3 - "$APP_PID" "$HOST_PORT" "$WORK/app.log" <<'PY'
import json, random, sys, time, urllib.request

pid, port, log = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
base = f"http://127.0.0.1:{port}"
random.seed(54)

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
    body = json.dumps({"action": action, **fields}).encode()
    req = urllib.request.Request(base + "/api/cmd", body, {"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=30) as r:
        r.read()

def wait(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if condition(state()):
                return True
        except OSError:
            pass
        time.sleep(0.05)
    return False

def seek_and_time(target):
    """Seconds from the seek until the position runs on from the target (inf after 10 s)."""
    started = time.monotonic()
    cmd("seek_main", pos=target)
    ok = wait(lambda s: target + 0.05 <= s["currentTime"] <= target + 5, 10)
    return time.monotonic() - started if ok else float("inf")

def line(name, extra=""):
    print(f"{name:<44} peak {status('VmHWM'):7.0f} MB   now {status('VmRSS'):7.0f} MB   {extra}", flush=True)

deadline = time.monotonic() + 120
while time.monotonic() < deadline:
    if "Korvanto ist bereit" in open(log, errors="replace").read():
        break
    time.sleep(0.25)
else:
    sys.exit("the host did not start")

# 1. beside the current team
started = time.monotonic()
marks = []
for at in (10, 20, 40, 60):
    time.sleep(max(0.0, started + at - time.monotonic()))
    marks.append(f"{at}s {status('VmRSS'):.0f}")
line("1 understated beside the current team, 60 s", "RSS " + ", ".join(marks) + " MB")

# 2. the understated track selected, played, sought near its real end
reset_peak()
cmd("select_team", id="team-1")
wait(lambda s: s.get("duration", 0) > 0, 60)
stated = state().get("duration", 0)
cmd("play_main")
wait(lambda s: s["mainPlaying"] and s["currentTime"] > 0.5, 60)
learnt = wait(lambda s: s.get("duration", 0) > 10000, 60)
real = state().get("duration", 0)
line("2 understated selected and played", f"deck: {stated:.0f} s, then {real:.0f} s" + ("" if learnt else " (real length not shown)"))
moved = seek_and_time(max(0.0, real - 30))
time.sleep(5)
line("2 understated sought 30 s before its end", f"position moved after {moved:.2f} s, at {state()['currentTime']:.0f} s")
cmd("pause_main")
cmd("select_team", id="team-0")
time.sleep(5)
line("2 another team selected, 5 s later")

# 3. the plain 3-hour mp3
reset_peak()
cmd("select_team", id="team-2")
wait(lambda s: s.get("duration", 0) > 0, 60)
time.sleep(10)
line("3 plain selected, not playing, 10 s")
cmd("play_main")
wait(lambda s: s["mainPlaying"] and s["currentTime"] > 0.5, 60)
duration = state()["duration"]
time.sleep(3)
line("3 plain playing")
to_end = seek_and_time(duration - 10)
back = seek_and_time(0.0)
times = [seek_and_time(random.uniform(0, duration - 15)) for _ in range(40)]
line("3 plain sought to its last 10 s, back, 40 random",
     f"last 10 s: {to_end:.2f} s, back: {back:.2f} s, random: median {sorted(times)[20]:.2f} s, slowest {max(times):.2f} s")
print("goal: peak < 700 MB (phase 3: < 650 MB), position moves within 1 s after the seek to the last 10 s")
PY
grep -h "länger als angegeben\|passt nicht in den Arbeitsspeicher" "$WORK/app.log" | head -5 || true
