# Timing helpers for the benchmark scripts (sourced; RUNS sets how many
# timed runs best_time makes).

# Wall time of one command in seconds; its output goes to $1, its errors to
# $1.err.
time_run() {
  local out="$1"
  shift
  local start end
  start=$(date +%s.%N)
  "$@" >"$out" 2>"$out.err" || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

# The best wall time of RUNS runs of the command, in seconds (3 decimals).
best_time() {
  local out="$1"
  shift
  local best="" t
  for _ in $(seq "$RUNS"); do
    t=$(time_run "$out" "$@")
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  printf '%.3f' "$best"
}
