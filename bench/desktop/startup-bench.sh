#!/usr/bin/env bash
# The desktop program as a user meets it, under a virtual X server:
#  - from starting ZQ to its main window on screen, with the shipped
#    signatures and with 1,000,000 signatures;
#  - from a second start with a file to the handed-over scan's result window;
#  - the CPU the idle program uses (no scan, no requests), hand-off poll included.
#
#   bench/desktop/startup-bench.sh [RUNS]      (RUNS per figure, default 5)
#
# Needs xvfb-run and xdotool (./build.sh deps installs both) and a built
# program folder (ZQ_BUILD_DIR, default build/). Medians are printed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${ZQ_BUILD_DIR:-$ROOT/build}"
RUNS="${1:-5}"

# -noreset: a server that resets when its last client leaves drops the
# connections made meanwhile, and ZQ is started again and again here.
if [ -z "${ZQ_BENCH_IN_XVFB:-}" ]; then
  exec env ZQ_BENCH_IN_XVFB=1 xvfb-run -a -s "-noreset -screen 0 1280x800x24" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'pkill -KILL -f "$work/" 2>/dev/null; rm -rf "$work"' EXIT
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'; }
# Waits for a visible window of that exact title and prints its id; looks
# every 5 ms (xdotool's own --sync looks only twice a second). Gives up when
# process $2, the one to show it, has ended.
wait_window() {
  local id
  until id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ]; do
    if ! kill -0 "$2" 2>/dev/null; then
      echo "ZQ ended before its window \"$1\" appeared" >&2
      exit 1
    fi
    sleep 0.005
  done
  echo "$id"
}

# A fresh program folder: the built one, set to list detections quietly.
make_home() {
  local home="$1"
  rm -rf "$home"
  cp -r "$BUILD_DIR/ZQ" "$home"
  rm -f "$home/ZQ.lock" "$home/RCS.ini.lock" "$home/Quarantine.ini"
  sed -i 's/^AlertVirus=.*/AlertVirus=False/; s/^IgnoreVirus=.*/IgnoreVirus=True/' "$home/Settings.ini"
}

# Milliseconds from the start of ZQ to its main window being mapped.
time_to_window() {
  local home="$1" start end pid
  start=$(now)
  "$home/ZQ" >/dev/null 2>&1 &
  pid=$!
  wait_window 澄岳杀毒软件 "$pid" >/dev/null
  end=$(now)
  kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
  ms "$start" "$end"
}

home="$work/ZQ"
make_home "$home"
m=$(for _ in $(seq "$RUNS"); do time_to_window "$home"; done | median)
echo "start to main window, shipped signatures: $m ms (median of $RUNS)"

big="$work/big"
"$BUILD_DIR/bench-tools/zq-make-corpus" "$big" --files 0 --pe 0 --infected 0 --signatures 1000000 >/dev/null
make_home "$work/ZQbig"
cp "$big"/home/*.sig "$work/ZQbig/"
m=$(for _ in $(seq "$RUNS"); do time_to_window "$work/ZQbig"; done | median)
echo "start to main window, 1,000,000 signatures: $m ms (median of $RUNS)"

# A running instance; second starts hand it a file each.
"$home/ZQ" >/dev/null 2>&1 &
zq=$!
xdotool search --sync --onlyvisible --name '^澄岳杀毒软件$' >/dev/null
sleep 1
"$home/zqsig" sample "$work/sample.exe" >/dev/null
m=$(for _ in $(seq "$RUNS"); do
  start=$(now)
  "$home/ZQ" "$work/sample.exe"
  w=$(wait_window 右键扫描结果 "$zq") || exit 1
  end=$(now)
  ms "$start" "$end"
  # Closed as a person would, with its 确定 button (clicked again until the
  # window has taken the click).
  while xdotool search --onlyvisible --name '^右键扫描结果$' >/dev/null 2>&1; do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || break
    xdotool mousemove "$((X + WIDTH - 49))" "$((Y + HEIGHT - 25))" click 1
    sleep 0.1
  done
done | median)
echo "second start to its result window: $m ms (median of $RUNS)"

# Idle: CPU time over ten seconds of doing nothing.
sleep 2
t0=$(awk '{ print $14 + $15 }' "/proc/$zq/stat")
sleep 10
t1=$(awk '{ print $14 + $15 }' "/proc/$zq/stat")
hz=$(getconf CLK_TCK)
awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "idle CPU: %.2f%% of one core (10 s)\n", (b - a) / hz / 10 * 100 }'
kill -TERM "$zq"; wait "$zq" 2>/dev/null || true
