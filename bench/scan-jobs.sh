#!/usr/bin/env bash
# zqscan on all cores against zqscan on one, and against a plain parallel
# read of the first 64 bytes of every file (zq-read64, the least any scan of
# the tree must do), on two trees: the corpus of compare-clamscan.sh and a
# system tree (/usr by default) with --all-files.
#
#   bench/scan-jobs.sh [WORKDIR]
#
# WORKDIR (default /tmp/zq-scan-jobs) receives the corpus, made by
# zq-make-corpus on the first run and reused afterwards. Nothing is built:
# ZQ_BUILD_DIR names a build folder (default build/) where zqscan,
# zq-make-corpus and zq-read64 have been built
# (`cmake --build build --target zqscan zq-make-corpus zq-read64`).
# ZQ_BENCH_RUNS sets the timed runs of each command (default 3; the best
# counts), ZQ_BENCH_TREE the system tree. Each tree is scanned once untimed
# first, so every command starts from a warm cache.
#
# Goals: all cores at most 0.6 x one job's wall time on 2 cores, and within
# 1.3 x the plain read. A zqscan without --jobs is timed on its own. When
# scan_runner_bench has been built, the corpus is also scanned through the
# main window's drop scan (its history goes to WORKDIR/home/Settings.ini).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ZQ_BUILD_DIR:-$ROOT/build}"
RUNS="${ZQ_BENCH_RUNS:-3}"
TREE="${ZQ_BENCH_TREE:-/usr}"
WORK="$(realpath -m "${1:-/tmp/zq-scan-jobs}")"

ZQSCAN="$BUILD_DIR/ZQ/zqscan"
MAKE_CORPUS="$BUILD_DIR/bench-tools/zq-make-corpus"
READ64="$BUILD_DIR/bench-tools/zq-read64"
for tool in "$ZQSCAN" "$MAKE_CORPUS" "$READ64"; do
  if [ ! -x "$tool" ]; then
    echo "scan-jobs.sh: $tool is missing; build it first:" >&2
    echo "  cmake --build $BUILD_DIR --target zqscan zq-make-corpus zq-read64" >&2
    exit 2
  fi
done

HAS_JOBS=0
"$ZQSCAN" --help | grep -q -- '--jobs' && HAS_JOBS=1
CORES=$(nproc)

if [ ! -d "$WORK/corpus" ] || [ ! -d "$WORK/home" ]; then
  "$MAKE_CORPUS" "$WORK" | tail -1
fi

# shellcheck source=bench/timing.sh
source "$ROOT/bench/timing.sh"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# "yes" when $1 <= $2.
meets() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "yes" : "NO") }'; }

# What a scan printed, without its time: the same whatever the jobs.
listing() { grep -v '^Time: ' "$1"; }

SUMMARY=()
bench_tree() {
  local label="$1" tree="$2" out="$WORK/out-$1"
  mkdir -p "$out"
  local scan=("$ZQSCAN" --home "$WORK/home" --all-files "$tree")
  echo "== $label: $tree"
  "${scan[@]}" >/dev/null 2>&1 || true  # warms the cache as a scan reads
  "$READ64" "$tree" >/dev/null

  local all one="" read readOne
  all=$(best_time "$out/all" "${scan[@]}")
  if [ $HAS_JOBS = 1 ]; then one=$(best_time "$out/one" "${scan[@]}" --jobs 1); fi
  read=$(best_time "$out/read64" "$READ64" "$tree")
  readOne=$(best_time "$out/read64-one" "$READ64" --jobs 1 "$tree")

  echo "   files scanned:          $(sed -n 's/^Scanned files: //p' "$out/all") ($(sed -n 's/^Files: //p' "$out/read64") read by zq-read64)"
  echo "   zqscan (default jobs):  $all s"
  if [ $HAS_JOBS = 1 ]; then
    echo "   zqscan --jobs 1:        $one s"
    if cmp -s <(listing "$out/all") <(listing "$out/one"); then
      echo "   output:                 the same with all cores and with one job"
    else
      echo "   output:                 DIFFERS between all cores and one job"
    fi
  else
    echo "   zqscan --jobs 1:        (this zqscan has no --jobs)"
  fi
  echo "   zq-read64 (all cores):  $read s"
  echo "   zq-read64 --jobs 1:     $readOne s (what more threads gain on a plain read here: $(ratio "$read" "$readOne"))"
  local vsRead vsOne="n/a" okOne="n/a"
  vsRead=$(ratio "$all" "$read")
  if [ $HAS_JOBS = 1 ]; then
    vsOne=$(ratio "$all" "$one")
    okOne=$(meets "$vsOne" 0.6)
  fi
  echo "   all cores / one job:    $vsOne (goal <= 0.60 on 2 cores: $okOne)"
  echo "   all cores / zq-read64:  $vsRead (goal <= 1.30: $(meets "$vsRead" 1.3))"
  SUMMARY+=("$(printf '%-8s %9s %9s %9s %9s %9s %9s' "$label" "$all" "${one:-n/a}" "$read" "$readOne" "$vsOne" "$vsRead")")
}

echo "Best of $RUNS run(s) each, $CORES cores, warm cache."
mkdir -p "$WORK/empty"
echo "== zqscan of an empty folder (start and signature load): $(best_time "$WORK/empty.out" "$ZQSCAN" --home "$WORK/home" "$WORK/empty") s"
bench_tree corpus "$WORK/corpus"
bench_tree system "$TREE"
RUNNER="$BUILD_DIR/bench/scan_runner_bench"
if [ -x "$RUNNER" ]; then
  echo "== the corpus through ScanRunner (the main window's drop scan) and as zqscan runs the engine"
  "$RUNNER" --home "$WORK/home" --runs "$RUNS" "$WORK/corpus" | sed 's/^/   /'
else
  echo "(no $RUNNER: build scan_runner_bench for the drop scan's figure)"
fi
echo
printf '%-8s %9s %9s %9s %9s %9s %9s\n' tree "all (s)" "one (s)" "read (s)" "read1 (s)" "all/one" "all/read"
printf '%s\n' "${SUMMARY[@]}"
