#!/bin/sh
# Times zelk on four workloads, or counts their instructions.
#
#   bench/bench.sh [time|instructions] [path/to/zelk]
#
# time          median wall time of 21 runs, standard output to /dev/null
# instructions  user-space instructions of one run (valgrind --tool=callgrind),
#               which do not move with the machine's load, beside the goals
#
# W1 typical      DejaVu Sans, the 95 printable ASCII characters, char offset 0.05
# W2 output-heavy DejaVu Sans, 100,000 letters of lorem ipsum, char offset 0.05
# W3 big font     DroidSansFallbackFull, the bytes 1-255 as one string
# W4 start-up     DejaVu Sans, "X"
set -eu
mode=${1:-time}
here=$(cd "$(dirname "$0")" && pwd)
zelk=${2:-$here/../build/zelk}
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
droid=/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf
for f in "$dejavu" "$droid" "$zelk"; do
    [ -e "$f" ] || { echo "bench: missing $f (fonts-dejavu-core, fonts-droid-fallback, a build)" >&2; exit 1; }
done

ascii=$(python3 -c 'import sys; sys.stdout.write("".join(map(chr, range(32, 127))))')
lorem=$(python3 -c '
import sys
text = ("Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua")
letters = "".join(c for c in text if c.isalpha())
sys.stdout.write((letters * (100000 // len(letters) + 1))[:100000])')
bytes_1_255=$(python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(1, 256)))')

run() {  # name goal command...
    name=$1 goal=$2
    shift 2
    case $mode in
    instructions)
        out=$(mktemp)
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" > /dev/null 2> "$out"
        count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out")
        rm -f "$out"
        verdict=ok
        [ "$count" -le "$goal" ] || verdict=OVER
        printf '%-4s %15s instructions  goal <= %15s  %s\n' "$name" "$count" "$goal" "$verdict"
        ;;
    time)
        median=$(python3 - "$@" <<'PY'
import os, statistics, sys, time
devnull = os.open(os.devnull, os.O_WRONLY)
times = []
for _ in range(21):
    start = time.perf_counter()
    pid = os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    os.waitpid(pid, 0)
    times.append(time.perf_counter() - start)
print("%.2f" % (statistics.median(times) * 1000))
PY
)
        printf '%-4s median %10s ms\n' "$name" "$median"
        ;;
    *) echo "usage: bench/bench.sh [time|instructions] [zelk]" >&2; exit 2 ;;
    esac
}

run W1 4700000 "$zelk" "$dejavu" "$ascii" 0.05
run W2 3000000000 "$zelk" "$dejavu" "$lorem" 0.05
run W3 23000000 "$zelk" "$droid" "$bytes_1_255"
run W4 600000 "$zelk" "$dejavu" X
