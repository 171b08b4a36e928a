#!/usr/bin/env bash
# The real ZQ under Xvfb, in a temporary copy of the program folder:
#  - a second start hands its file over and ends; the running instance scans
#    it, the result window appears, and once it is closed the file is in
#    quarantine with its record;
#  - twenty second starts at the same moment hand over twenty files, each
#    scanned exactly once;
#  - a process killed while it holds the hand-off file (and a flag it left
#    raised) does not stop later hand-offs;
#  - SIGTERM ends the program cleanly, also while the start-up is still
#    loading 1,000,000 signatures;
#  - without any display the program says so and ends with status 1;
#  - a program folder it cannot use (its lock file cannot be made) is said,
#    on stderr and in a message box, and ends it with status 1;
#  - a second start whose request a full batch refuses says so (status 1);
#  - a result window destroyed by another X client (xdotool windowclose)
#    does not hold later hand-offs.
# Usage: desktop_e2e.sh BUILT_PROGRAM_FOLDER
#   (run inside xvfb-run -s -noreset: ZQ is started again after it ended, and
#   a server that resets when its last client leaves drops that connection)
set -u
built="$1"
for tool in xdotool flock; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display (run under xvfb-run)"; exit 77; }

work="$(mktemp -d)"
zq_pid=""
cleanup() {
  [ -n "$zq_pid" ] && kill -KILL "$zq_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# xdotool matches window names through the caller's locale: the Chinese titles
# need UTF-8 whatever locale the test runs in (the program keeps the caller's).
xdo() { LC_ALL=C.UTF-8 xdotool "$@"; }
export -f xdo

home="$work/ZQ"
cp -r "$built" "$home" || fail "cannot copy $built"
rm -f "$home/Quarantine.ini" "$home/ZQ.lock" "$home/RCS.ini.lock"
cat >"$home/Settings.ini" <<'INI'
[Normal]
VaroZevav=0
AutoRun=0
AutoTray=0
RightClickMenu=0
Skin=经典蓝
[Scan]
CheckLowCPU=0
ScanAllFiles=False
ScanPeFiles=True
ClearVirus=False
AlertVirus=False
IgnoreVirus=False
QuarantineVirus=True
[Shield]
NormalLevel=True
HighLevel=False
CloudSecurty=0
EnableAlertMessage=1
AutoCloseAlertMessage=1
AutoCloseAlertMessageInterval=5
[Update]
AutoUpdate=0
AutoUpdateIntervel=3
INI
printf '[Normal]\r\nWRFlag=0\r\nRC=0\r\n' >"$home/RCS.ini"
mkdir -p "$work/files"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME

# Waits until `cond` holds, at most $1 tenths of a second.
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# How many records of Quarantine.ini have $1 as their source file.
records_of() {
  tr -d '\r' <"$home/Quarantine.ini" 2>/dev/null | awk -v path="$1" '
    /^\[/ { section = tolower($0); next }
    section == "[sourcefile]" { eq = index($0, "="); if (eq && substr($0, eq + 1) == path) n++ }
    END { print n + 0 }'
}
result_windows() { xdo search --onlyvisible --name '^右键扫描结果$' 2>/dev/null; }
# Closes every result window that is open now, as a person does: a click
# on its 确定 button (at the right end of the button row).
close_results() {
  local w X Y WIDTH HEIGHT SCREEN WINDOW
  for w in $(result_windows); do
    eval "$(xdo getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    xdo mousemove "$((X + WIDTH - 49))" "$((Y + HEIGHT - 25))" click 1 2>/dev/null
  done
}

# Without a display the program says so and ends, rather than crash.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$home/ZQ" >"$work/nodisplay.log" 2>&1
status=$?
[ "$status" = 1 ] || fail "without a display: exit status $status"
grep -q "no display" "$work/nodisplay.log" || fail "without a display: $(cat "$work/nodisplay.log")"

# A folder whose lock file cannot be made is said, never taken for another
# instance: on stderr alone without a display, in a message box too with one.
bad="$work/unusable"
cp -r "$home" "$bad" || fail "cannot copy $home"
rm -f "$bad/ZQ.lock"
mkdir "$bad/ZQ.lock"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bad/ZQ" >"$work/unusable.log" 2>&1
status=$?
[ "$status" = 1 ] || fail "unusable folder without a display: exit status $status"
grep -q "cannot create the lock file $bad/ZQ.lock" "$work/unusable.log" ||
  fail "unusable folder without a display: $(cat "$work/unusable.log")"
"$bad/ZQ" >"$work/unusable-x.log" 2>&1 &
bad_pid=$!
wait_for 100 xdo search --onlyvisible --name '^澄岳杀毒软件$' >/dev/null || fail "unusable folder: no message box"
xdo key Return
wait_for 50 bash -c "! kill -0 $bad_pid 2>/dev/null" || { kill -KILL "$bad_pid"; fail "the message box did not end the program"; }
wait "$bad_pid"; status=$?
[ "$status" = 1 ] || fail "unusable folder with a display: exit status $status"
grep -q "cannot create the lock file" "$work/unusable-x.log" || fail "unusable folder: $(cat "$work/unusable-x.log")"

# A second start whose request a full batch refuses says so and fails.
full="$work/full"
cp -r "$home" "$full" || fail "cannot copy $home"
rm -f "$full/ZQ.lock"
printf '[Normal]\r\nWRFlag=0\r\nRC=10000\r\n' >"$full/RCS.ini"
echo more >"$work/one more.txt"
flock -o "$full/ZQ.lock" env -u DISPLAY "$full/ZQ" "$work/one more.txt" >"$work/full.log" 2>&1
status=$?
[ "$status" = 1 ] || fail "a refused hand-off: exit status $status"
grep -q "one more.txt could not be handed over" "$work/full.log" || fail "a refused hand-off: $(cat "$work/full.log")"

# Under the POSIX locale of a login with none set: the window names still
# reach the X server in UTF-8, which is what finds the window below.
env -u LANG -u LC_CTYPE LC_ALL=C "$home/ZQ" >"$work/zq.log" 2>&1 &
zq_pid=$!
wait_for 150 xdo search --onlyvisible --name '^澄岳杀毒软件$' >/dev/null || fail "the main window did not appear"

# One hand-off, as the file manager makes it.
"$home/zqsig" sample "$work/files/first sample.exe" >/dev/null || fail "no sample"
timeout 20 "$home/ZQ" "$work/files/first sample.exe" || fail "the second start did not end by itself"
wait_for 100 bash -c "xdo search --onlyvisible --name '^右键扫描结果$' >/dev/null" || fail "no result window"
[ -e "$work/files/first sample.exe" ] && fail "the file was not quarantined"
close_results
wait_for 50 bash -c "! xdo search --onlyvisible --name '^右键扫描结果$' >/dev/null" || fail "the result window stayed"
[ "$(records_of "$work/files/first sample.exe")" = 1 ] || fail "no quarantine record for the file"
ls "$home/quarantine" | grep -q . || fail "nothing in the quarantine folder"

# A result window destroyed by another X client, not closed by its button:
# the next hand-off is taken all the same.
mkdir -p "$work/clean"
echo one >"$work/clean/one.txt"
echo two >"$work/clean/two.txt"
timeout 20 "$home/ZQ" "$work/clean/one.txt" || fail "the second start did not end by itself"
wait_for 100 bash -c "xdo search --onlyvisible --name '^右键扫描结果$' >/dev/null" || fail "no result window"
for w in $(result_windows); do xdo windowclose "$w" 2>/dev/null; done
timeout 20 "$home/ZQ" "$work/clean/two.txt" || fail "a hand-off waited for a destroyed result window"
wait_for 100 bash -c "xdo search --onlyvisible --name '^右键扫描结果$' >/dev/null" ||
  fail "no result window after a destroyed one"
close_results
wait_for 50 bash -c "! xdo search --onlyvisible --name '^右键扫描结果$' >/dev/null" || fail "the result window stayed"
wait_for 50 grep -qi '^RC=0' "$home/RCS.ini" || fail "the batch after a destroyed window was not released"

# A process that dies while it holds the file, leaving the flag raised.
printf '[Normal]\r\nWRFlag=1\r\nRC=0\r\n' >"$home/RCS.ini"
flock -o "$home/RCS.ini.lock" sleep 30 &
holder=$!
disown "$holder"
sleep 0.3
kill -KILL "$holder"
wait_for 50 bash -c "! kill -0 $holder 2>/dev/null"
pkill -f "sleep 30" -P "$$" 2>/dev/null

# Twenty second starts at the same moment, each with its own file.
for i in $(seq 20); do "$home/zqsig" sample "$work/files/s$i.exe" >/dev/null; done
starters=()
for i in $(seq 20); do
  timeout 60 "$home/ZQ" "$work/files/s$i.exe" &
  starters+=("$!")
done
for _ in $(seq 600); do
  close_results
  [ "$(ls "$work/files" | wc -l)" = 0 ] && break
  sleep 0.1
done
for pid in "${starters[@]}"; do
  wait "$pid" || fail "a second start did not end by itself"
done
close_results
for i in $(seq 20); do
  [ "$(records_of "$work/files/s$i.exe")" = 1 ] || fail "s$i.exe was not quarantined exactly once"
done

# SIGTERM ends the program as its exit item does.
sleep 0.5
close_results
kill -TERM "$zq_pid"
wait_for 100 bash -c "! kill -0 $zq_pid 2>/dev/null" || fail "SIGTERM did not end the program"
wait "$zq_pid"; status=$?
zq_pid=""
[ "$status" = 0 ] || fail "exit status $status"
flock -n "$home/ZQ.lock" true || fail "the instance lock outlived the program"
grep -qi '^WRFlag=0' "$home/RCS.ini" || fail "the hand-off file was left taken"

# SIGTERM while the start-up is loading many signatures: the main window is
# shown before the load, which yields to the event loop between the files, so
# the signal is handled inside the load and the start-up steps after it run
# on an ended program. Records spread over 0.sig … F.sig (a yield before each).
awk -v dir="$home" 'BEGIN {
  split("0 1 2 3 4 5 6 7 8 9 A B C D E F", hex, " ")
  for (i = 0; i < 1000000; i++) {
    d = hex[i % 16 + 1]
    printf "%s%031d%-32s\r\n", d, i, "Test.Many." i > (dir "/" d ".sig")
  }
}' || fail "cannot write the signatures"
for try in 1 2 3; do
  "$home/ZQ" >>"$work/zq.log" 2>&1 &
  zq_pid=$!
  # Looked for every 5 ms: the signal is to come while the load runs.
  for _ in $(seq 3000); do
    xdo search --onlyvisible --name '^澄岳杀毒软件$' >/dev/null 2>&1 && break
    kill -0 "$zq_pid" 2>/dev/null || break
    sleep 0.005
  done
  if ! kill -0 "$zq_pid" 2>/dev/null; then
    wait "$zq_pid"; status=$?
    zq_pid=""
    tail -5 "$work/zq.log"
    fail "try $try: the program ended by itself before the signal (exit status $status)"
  fi
  kill -TERM "$zq_pid"
  wait_for 100 bash -c "! kill -0 $zq_pid 2>/dev/null" || fail "try $try: SIGTERM during the start-up did not end the program"
  wait "$zq_pid"; status=$?
  zq_pid=""
  [ "$status" = 0 ] || { tail -5 "$work/zq.log"; fail "try $try: SIGTERM during the start-up: exit status $status"; }
  flock -n "$home/ZQ.lock" true || fail "try $try: the instance lock outlived the program"
done
echo "1 passed, 0 failed"
