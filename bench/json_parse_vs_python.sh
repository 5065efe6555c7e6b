#!/usr/bin/env bash
# Parse time of a 4 MiB JSON object of short keys: the system's reader (kvo_json_parse_bench)
# beside Python's json.loads on the very same bytes. Use a release build for the figures.
#
#   bench/json_parse_vs_python.sh [path/to/kvo_json_parse_bench]
set -euo pipefail

BENCH=${1:-build/release/bench/kvo_json_parse_bench}
[ -x "$BENCH" ] || { echo "no benchmark at $BENCH"; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK/keys.json" <<'PY'
import sys
def base36(n):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    text = ""
    while True:
        n, r = divmod(n, 36)
        text = digits[r] + text
        if n == 0:
            return text
limit = 4 * 1024 * 1024
parts, size, i = [], 1, 0
while True:
    entry = '"k%s":%d,' % (base36(i), i)
    if size + len(entry) + 1 > limit:
        break
    parts.append(entry)
    size += len(entry)
    i += 1
text = "{" + "".join(parts)[:-1] + "}"
open(sys.argv[1], "w").write(text)
PY

echo "document: $(stat -c %s "$WORK/keys.json") bytes"
python3 - "$WORK/keys.json" <<'PY'
import json, sys, time
data = open(sys.argv[1], "rb").read()
best = min((lambda t0: (json.loads(data), time.perf_counter() - t0)[1])(time.perf_counter()) for _ in range(10))
print("python3 json.loads: %.1f ms (best of 10)" % (best * 1000))
PY
KVO_BENCH_JSON_FILE="$WORK/keys.json" "$BENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
