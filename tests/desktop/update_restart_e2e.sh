#!/usr/bin/env bash
# The real ZQ under Xvfb, in a temporary copy of the program folder, updated
# through its update window from a set that `zqsig publish` made and a plain
# static server serves: the set holds a new ZQ, which is installed, and the
# program comes back as a new process with its main window.
# Usage: update_restart_e2e.sh BUILT_PROGRAM_FOLDER TEST_BIN_DIR
set -u
built="$1"
bin="$2"
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display (run under xvfb-run)"; exit 77; }
[ -x "$bin/zq-static-server" ] || { echo "SKIP: no zq-static-server"; exit 77; }

work="$(mktemp -d)"
zq_pid=""
server_pid=""
cleanup() {
  [ -n "$zq_pid" ] && kill -KILL "$zq_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# xdotool matches window names through the caller's locale: the Chinese titles
# need UTF-8 whatever locale the test runs in.
xdo() { LC_ALL=C.UTF-8 xdotool "$@"; }
export -f xdo
fail() { echo "FAIL: $*"; [ -f "$work/zq.log" ] && tail -5 "$work/zq.log"; exit 1; }
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
main_window() { xdo search --onlyvisible --name '^澄岳杀毒软件$' 2>/dev/null | head -n 1; }
has_main_window() { [ -n "$(main_window)" ]; }

home="$work/ZQ"
cp -r "$built" "$home" || fail "cannot copy $built"
rm -f "$home/ZQ.lock" "$home/Update.lock" "$home/Quarantine.ini"
"$home/zqsig" keygen "$work/maker.secret" "$work/maker.public" >/dev/null || fail "keygen"

# The set: the same program with a mark at its end (an ELF file runs with
# bytes appended), and the version that goes with it.
site="$work/site"
mkdir -p "$site"
{ cat "$home/ZQ"; echo "new build"; } >"$site/ZQ"
printf '[Version]\r\nWholeVersion=101\r\nSoftwareVersion=1.0.1\r\n' >"$site/Version.ini"
"$home/zqsig" publish "$work/maker.secret" 101 "$site" >/dev/null || fail "publish"
"$bin/zq-static-server" "$site" "$work/port" &
server_pid=$!
wait_for 50 test -s "$work/port" || fail "the server did not start"

cat >"$home/Settings.ini" <<INI
[Normal]
VaroZevav=0
AutoRun=0
AutoTray=0
RightClickMenu=0
Skin=经典蓝
[Update]
AutoUpdate=0
AutoUpdateIntervel=3
[Server]
UpdateServer=http://127.0.0.1:$(cat "$work/port")
UpdateKey=$(cat "$work/maker.public")
INI
printf '[Version]\r\nWholeVersion=100\r\nSoftwareVersion=1.0.0\r\n' >"$home/Version.ini"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME

"$home/ZQ" >"$work/zq.log" 2>&1 &
zq_pid=$!
wait_for 150 has_main_window || fail "the main window did not appear"
first_pid="$zq_pid"

# The tray menu opens with a right click on the title strip (no tray here);
# 升级 is its sixth item.
eval "$(xdo getwindowgeometry --shell "$(main_window)")"
xdo mousemove "$((X + 120))" "$((Y + 12))" click 3
sleep 0.5
xdo key Down Down Down Down Down Down Return
wait_for 50 bash -c "xdo search --onlyvisible --name '^升级$' >/dev/null" || fail "the update window did not open"
update_window="$(xdo search --onlyvisible --name '^升级$' | head -n 1)"
eval "$(xdo getwindowgeometry --shell "$update_window")"
# 检测更新: the left one of the two buttons at the right end of the footer.
xdo mousemove "$((X + WIDTH - 186 + 40))" "$((Y + HEIGHT - 44 + 9 - 2 + 12))" click 1

# The completion box, answered with its OK: the window with the program's
# title that is not the main window.
main="$(main_window)"
message_box() { xdo search --onlyvisible --name '^澄岳杀毒软件$' 2>/dev/null | grep -vx "$main" | head -n 1; }
has_message_box() { [ -n "$(message_box)" ]; }
wait_for 150 has_message_box || fail "no completion message"
box="$(message_box)"
xdo windowactivate "$box" 2>/dev/null
xdo key --window "$box" Return
cmp -s "$home/ZQ" "$site/ZQ" || fail "the new ZQ was not installed"

# The old process ends, a new one shows the main window.
wait_for 150 bash -c "! kill -0 $first_pid 2>/dev/null" || fail "the first process did not end"
wait "$first_pid"
zq_pid=""
wait_for 150 has_main_window || fail "the program did not come back"
new_pid="$(xdo getwindowpid "$(main_window)")"
[ -n "$new_pid" ] && [ "$new_pid" != "$first_pid" ] || fail "no new process ($new_pid)"
zq_pid="$new_pid"
[ "$(readlink "/proc/$new_pid/exe")" = "$home/ZQ" ] || fail "the new process runs $(readlink "/proc/$new_pid/exe")"
grep -q 'InstalledVersion=000101' "$home/Settings.ini" || fail "the version was not recorded"

kill -TERM "$new_pid"
wait_for 100 bash -c "! kill -0 $new_pid 2>/dev/null" || fail "SIGTERM did not end the new program"
zq_pid=""
echo "1 passed, 0 failed"
