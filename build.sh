#!/usr/bin/env bash
# One entry point for users and CI: ./build.sh {deps|build|test|run|bench|fuzz|screenshots|deb}
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="${ZQ_BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${ZQ_BUILD_TYPE:-RelWithDebInfo}"
JOBS="${ZQ_JOBS:-$(nproc)}"

# Debian packages the build and the program need (./build.sh build and run).
PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxcb1-dev  # a result window asks the X server whether its window still exists
  libssl-dev libcurl4-openssl-dev libcanberra-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  fonts-wqy-microhei
  qt6-qpa-plugins  # the offscreen platform the skin generator, screenshots and window tests run on
  zlib1g-dev  # zqsig import reads gzip-compressed signature containers
  libsqlite3-dev libpq-dev  # zq-server's stores
  qt6-translations-l10n  # Qt's own buttons, file dialogs and text-field menus in Chinese
)

# Only ./build.sh deb needs these beyond the build: the package tools and the
# package checker (CPack's DEB generator calls file).
DEB_PACKAGES=(
  dpkg-dev fakeroot lintian file
)

# What the tests run beyond the build. Packages come without their
# recommendations, so each tool a test calls is named here, recommended or not.
TEST_PACKAGES=(
  xvfb xauth  # xvfb-run needs xauth, which xvfb only recommends
  xdotool
  dbus-daemon  # a private session bus for the file-manager tests
  postgresql  # the zq-server tests start a PostgreSQL cluster of their own
  "${DEB_PACKAGES[@]}"  # the package tests make and check the package
)

# Only ./build.sh fuzz needs these: libFuzzer targets and the ASan and UBSan runtimes.
FUZZ_PACKAGES=(
  clang libclang-rt-14-dev
)

usage() {
  cat <<USAGE
usage: ./build.sh COMMAND [options]
  deps          install the Debian packages that are missing (for the build, the program and the tests)
  build         deps, compile, assemble the program folder build/ZQ
  test [--asan] build, then run every test (ctest)
  run           build, then start the program from build/ZQ
  bench         build, then run the benchmarks
  screenshots   build, then render every window and the button gallery into build/screenshots/
  fuzz [SECONDS] build the libFuzzer targets (clang, ASan, UBSan) in build-fuzz
                and run each in turn for SECONDS (default 60)
  deb           build, then make the Debian package in build/package/ and check it
                (file list, owners, modes, lintian)
USAGE
}

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

cmd_deps() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

cmd_build() {
  cmd_deps
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

cmd_test() {
  if [ "${1:-}" = "--asan" ]; then
    BUILD_DIR="$ROOT/build-asan"
    BUILD_TYPE=Asan
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    shift
  fi
  cmd_deps "${TEST_PACKAGES[@]}"
  cmd_build
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS" --timeout 600 "$@")
}

# The program's peers on 127.0.0.1:8080, where its settings point: zq-server
# with a SQLite store under the build folder (the harmless test sample listed
# as a virus, so the cloud has something to say), the program folder's own
# update set published with the build's demo key (so 升级 finds it up to date),
# and the home and help pages. Prints the server's process id; prints nothing
# when the server could not start (another one holds the port, say).
start_local_server() {
  local prog="$BUILD_DIR/ZQ" secret="$BUILD_DIR/update-keys/demo.secret"
  [ -x "$prog/zq-server" ] && [ -x "$prog/zqsig" ] && [ -f "$secret" ] || return 0
  local site="$BUILD_DIR/update-site" store="sqlite:$BUILD_DIR/zq-server.db" version
  version="$(sed -n 's/^[[:space:]]*WholeVersion[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' "$prog/Version.ini" | head -n 1)"
  rm -rf "$site" && mkdir -p "$site"
  cp "$prog"/?.sig "$prog/Version.ini" "$prog/software.html" "$site/"
  "$prog/zqsig" publish "$secret" "${version:-100}" "$site" >/dev/null || return 0
  local sample="$BUILD_DIR/local-server-sample.exe"
  if "$prog/zqsig" sample "$sample" >/dev/null; then
    "$prog/zq-server" verdict --store "$store" "$(md5sum "$sample" | cut -d' ' -f1)" 0 "ZQ-Test-Sample" >/dev/null || true
    rm -f "$sample"
  fi
  "$prog/zq-server" serve --listen 127.0.0.1:8080 --store "$store" --updates "$site" --pages "$ROOT/www" \
    >"$BUILD_DIR/zq-server.log" 2>&1 &
  local pid=$!
  sleep 0.3
  if kill -0 "$pid" 2>/dev/null; then
    echo "$pid"
  else
    echo "zq-server did not start (see $BUILD_DIR/zq-server.log); ZQ runs without its local server" >&2
  fi
}

cmd_run() {
  cmd_build
  local prog="$BUILD_DIR/ZQ"
  if [ -x "$prog/ZQ" ]; then
    local server rc=0
    server="$(start_local_server)"
    "$prog/ZQ" "$@" || rc=$?
    if [ -n "$server" ]; then
      kill -TERM "$server" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    fi
    return $rc
  fi
  if [ -x "$prog/zqscan" ]; then
    echo "The desktop program is not built yet; running the command-line scanner over a demo folder instead."
    local demo="$BUILD_DIR/demo"
    rm -rf "$demo" && mkdir -p "$demo/sub"
    "$prog/zqsig" sample "$demo/sub/test-sample.exe"
    echo "harmless text" >"$demo/readme.txt"
    set +e
    "$prog/zqscan" --home "$prog" "$demo"
    local rc=$?
    set -e
    echo "(zqscan exit status: $rc)"
    return 0
  fi
  echo "Nothing to run yet: the program folder $prog holds no program."
}

cmd_bench() {
  cmd_build
  local found=0
  for b in "$BUILD_DIR"/bench/*; do
    [ -x "$b" ] && [ -f "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b" "$@"
  done
  for s in "$ROOT"/bench/*.sh; do
    [ -f "$s" ] || continue
    echo "(side-by-side script available: $s)"
  done
  [ $found = 1 ] || echo "No benchmarks built."
}

cmd_screenshots() {
  cmd_build
  local out="$BUILD_DIR/screenshots"
  mkdir -p "$out"
  QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bin/zq-screenshots" "$BUILD_DIR/ZQ" "$out"
  echo "Screenshots written to $out"
}

cmd_fuzz() {
  local seconds="${1:-60}"
  cmd_deps "${FUZZ_PACKAGES[@]}"
  local dir="${ZQ_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
  local flags="-O2 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DZQ_BUILD_FUZZ=ON -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" --target fuzzers -j "$JOBS"
  local failed=0
  # The targets rewrite a file on every run: keep that off the disk when we can.
  local tmp="${TMPDIR:-/tmp}"
  [ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
  for f in "$dir"/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    local name
    name="$(basename "$f")"
    local corpus="$dir/corpus/$name" artifacts="$dir/artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    local seeds=()
    [ -d "$ROOT/fuzz/corpus/$name" ] && seeds+=("$ROOT/fuzz/corpus/$name")
    [ -d "$ROOT/fuzz/regressions/$name" ] && seeds+=("$ROOT/fuzz/regressions/$name")
    echo "== $name for ${seconds}s (crash inputs go to $artifacts/)"
    set +e
    TMPDIR="$tmp" "$f" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" 2>"$dir/$name.log"
    local rc=$?
    set -e
    grep -E "^Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb" "$dir/$name.log" || true
    if [ $rc -ne 0 ]; then
      echo "$name FAILED (exit $rc), see $dir/$name.log"
      failed=1
    fi
  done
  return $failed
}

cmd_deb() {
  cmd_deps "${DEB_PACKAGES[@]}"
  cmd_build
  rm -f "$BUILD_DIR"/package/zq_*.deb
  # LC_ALL: the archive tools read the skins' Chinese folder names through the locale.
  (cd "$BUILD_DIR" && LC_ALL=C.UTF-8 cpack -G DEB >/dev/null)
  local deb
  deb="$(ls "$BUILD_DIR"/package/zq_*.deb)"
  (cd "$BUILD_DIR" && ZQ_DEB="$deb" ctest --output-on-failure -R '^package_')
  echo "Package: $deb"
}

main() {
  local cmd="${1:-}"
  [ $# -gt 0 ] && shift
  case "$cmd" in
    deps) cmd_deps "${TEST_PACKAGES[@]}" "$@" ;;
    build) cmd_build ;;
    test) cmd_test "$@" ;;
    run) cmd_run "$@" ;;
    bench) cmd_bench "$@" ;;
    -h|--help|help|"") usage ;;
    *)
      if declare -F "cmd_$cmd" >/dev/null; then
        "cmd_$cmd" "$@"
      else
        usage
        exit 2
      fi
      ;;
  esac
}

main "$@"
