#!/usr/bin/env bash
# zq-server and zqsig import under load, on this machine, on 127.0.0.1 only:
#   1. zqsig import of N generated section-hash lines (one .mdb file)
#   2. the engine's load time and memory with the imported set
#   3. N verdicts in a SQLite store, then ask.asp lookups per second and
#      p50/p99 over CONNECTIONS keep-alive connections for SECONDS
#   4. the same on a PostgreSQL cluster of its own (initdb/pg_ctl under /tmp)
#
#   bench/server/run.sh [N]        (default 5000000)
#
# ZQ_BUILD_DIR (default build/), ZQ_BENCH_SECONDS (10), ZQ_BENCH_CONNECTIONS
# (16), ZQ_SERVER_THREADS (32) and ZQ_BENCH_STORES ("sqlite postgresql")
# change the run. Everything is made under /tmp/zq-server-bench and removed
# at the end, except the figures printed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${ZQ_BUILD_DIR:-$ROOT/build}"
N="${1:-5000000}"
SECONDS_PER_RUN="${ZQ_BENCH_SECONDS:-10}"
CONNECTIONS="${ZQ_BENCH_CONNECTIONS:-16}"
THREADS="${ZQ_SERVER_THREADS:-32}"
STORES="${ZQ_BENCH_STORES:-sqlite postgresql}"
WORK=/tmp/zq-server-bench
TOOL="$BUILD_DIR/bench-tools/zq-server-bench"
SERVER="$BUILD_DIR/ZQ/zq-server"

cmake --build "$BUILD_DIR" --target zq-server zqsig zq-server-bench -j "${ZQ_JOBS:-2}" >/dev/null

SERVER_PID=""
PG_DIR=""
PG_USER=""
PG_BIN=""
as_pg() {
  if [ -n "$PG_USER" ]; then runuser -u "$PG_USER" -- "$@"; else "$@"; fi
}
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  if [ -n "$PG_DIR" ] && [ -d "$PG_DIR/data" ]; then as_pg "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$WORK" "$PG_DIR"
}
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK/imported"
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

echo "== zqsig import of $N lines"
"$TOOL" mdb "$WORK/sections.mdb" "$N"
/usr/bin/time -f "import: %e s wall, %U s user, %S s system, %M KiB peak" \
  "$BUILD_DIR/ZQ/zqsig" import "$WORK/imported" "$WORK/sections.mdb" | tail -2
rm -f "$WORK/sections.mdb"

echo "== engine with the imported set"
"$TOOL" engine "$WORK/imported"
rm -rf "$WORK/imported"

# Starts zq-server on a free port; sets SERVER_PID and PORT.
serve() {
  "$SERVER" serve --listen 127.0.0.1:0 --store "$1" --threads "$THREADS" >"$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$WORK/server.out" 2>/dev/null && break
    sleep 0.1
  done
  PORT=$(sed -n 's/.*listening on http:\/\/[^ ]*:\([0-9]*\)$/\1/p' "$WORK/server.out")
  [ -n "$PORT" ] || { cat "$WORK/server.out"; exit 1; }
}
stop_server() {
  kill "$SERVER_PID"
  wait "$SERVER_PID" || true
  SERVER_PID=""
}

for store in $STORES; do
  case "$store" in
    sqlite)
      echo "== SQLite store, $N verdicts"
      STORE_LOCATION="sqlite:$WORK/verdicts.db"
      "$TOOL" fill "$STORE_LOCATION" "$N"
      echo "store file: $(du -h "$WORK/verdicts.db" | cut -f1)"
      ;;
    postgresql)
      echo "== PostgreSQL store, $N verdicts"
      PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
      if [ -z "$PG_BIN" ]; then echo "skipped: no PostgreSQL server installed"; continue; fi
      PG_DIR=$(mktemp -d /tmp/zq-server-bench-pg.XXXXXX)
      if [ "$(id -u)" = 0 ]; then PG_USER=postgres; id postgres >/dev/null 2>&1 || PG_USER=nobody; chown "$PG_USER" "$PG_DIR"; fi
      as_pg "$PG_BIN/initdb" -D "$PG_DIR/data" -U zq -A trust -E UTF8 --no-locale --no-sync >/dev/null
      # Durability settings do not touch lookups; they only shorten the load.
      as_pg "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 120 \
        -o "-k $PG_DIR -p 5432 -c listen_addresses= -c shared_buffers=512MB -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c max_wal_size=4GB" \
        start >/dev/null
      STORE_LOCATION="postgresql://zq@/postgres?host=$PG_DIR&port=5432"
      "$TOOL" fill "$STORE_LOCATION" "$N"
      psql -h "$PG_DIR" -p 5432 -U zq -d postgres -qAt -c "VACUUM ANALYZE verdicts" \
        -c "SELECT 'store size: ' || pg_size_pretty(pg_total_relation_size('verdicts'))"
      ;;
    *) echo "unknown store $store"; continue ;;
  esac
  serve "$STORE_LOCATION"
  "$TOOL" load "$PORT" 200000 2 2 >/dev/null || true  # warm the connections and caches
  echo "ask.asp, $CONNECTIONS keep-alive connections, ${SECONDS_PER_RUN} s, server threads $THREADS:"
  "$TOOL" load "$PORT" "$N" "$CONNECTIONS" "$SECONDS_PER_RUN"
  stop_server
done
echo "Machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
