#!/usr/bin/env bash
# Stopping and ending scan runs of the real ZQ under Xvfb, in a temporary copy
# of the program folder:
#  - SIGTERM in the middle of a handed-over folder scan that deletes what it
#    finds (the program frozen meanwhile, to know what was there): the
#    program ends within 3 s with status 0, deletes nothing more after the
#    signal (but the one delete under way), leaves [History] as it was and
#    frees its lock;
#  - 停止 in twenty full-disk runs, each after a random 0.2–1 s: every run
#    ends (its history written, its summary shown) within 200 ms of the click;
#  - while the virus alert of the ask action waits for an answer, the main
#    window still serves the tray menu; answered 忽略, the run goes on to
#    its end and the file stays.
# Each case runs on its own, so one failure does not hide the others.
# Usage: scan_stop_e2e.sh BUILT_PROGRAM_FOLDER [CASE...]
#   (CASE: the name of one of the case functions below; all by default)
#   (run inside xvfb-run -s -noreset: ZQ is started again after it ended)
set -u
built="$1"
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(sigterm_during_delete stop_twenty_full_disk_runs menu_while_alert_waits)
for tool in xdotool flock; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display (run under xvfb-run)"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# xdotool matches window names through the caller's locale: the Chinese titles
# need UTF-8 whatever locale the test runs in.
xdo() { LC_ALL=C.UTF-8 xdotool "$@"; }
export -f xdo

home="$work/ZQ"
cp -r "$built" "$home" || { echo "FAIL: cannot copy $built"; exit 1; }
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
"$home/zqsig" sample "$work/sample.exe" >/dev/null || { echo "FAIL: no sample"; exit 1; }

# Main-window places (pixels from its top left corner), as the layout puts
# them: 全盘扫描 on the idle strip, 停止 at the end of the scan-state panel's
# progress row (FormScan::BuildScanStatePanel), 菜单 left of the skin image.
full_disk_button=(316 436)
stop_button=(573 426)
menu_button=(502 13)

# Settings for one case: $1 is the one action on a virus that is on; $2
# (True or False, default False) whether every file is examined.
write_settings() {
  local action
  {
    printf '[Normal]\nVaroZevav=0\nAutoRun=0\nAutoTray=0\nRightClickMenu=0\nSkin=经典蓝\n'
    printf '[Scan]\nCheckLowCPU=0\nScanAllFiles=%s\nScanPeFiles=True\n' "${2:-False}"
    for action in ClearVirus AlertVirus IgnoreVirus QuarantineVirus; do
      if [ "$action" = "$1" ]; then echo "$action=True"; else echo "$action=False"; fi
    done
    printf '[Shield]\nNormalLevel=True\nHighLevel=False\nCloudSecurty=0\nEnableAlertMessage=1\n'
    printf 'AutoCloseAlertMessage=1\nAutoCloseAlertMessageInterval=5\n'
    printf '[Update]\nAutoUpdate=0\nAutoUpdateIntervel=3\n'
    printf '[History]\nLastScanUsedTime=\nLastScanFiles=\nLastDetectedSpywares=\n'
  } >"$home/Settings.ini"
  printf '[Normal]\r\nWRFlag=0\r\nRC=0\r\n' >"$home/RCS.ini"
  rm -f "$home/ZQ.lock" "$home/RCS.ini.lock" "$home/Quarantine.ini"
}

# Waits until `cond` holds, at most $1 tenths of a second.
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# Milliseconds, without starting a process: `stamp var` sets var.
stamp() {
  local micro="${EPOCHREALTIME//[!0-9]/}"
  printf -v "$1" '%d' $((micro / 1000))
}
now_ms() { local t; stamp t; echo "$t"; }
visible() { xdo search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_visible() { [ -n "$(visible "$1")" ]; }
history_of() { tr -d '\r' <"$home/Settings.ini" | awk '/^\[/ { s = tolower($0); next } s == "[history]"'; }
# Clicks at ($2, $3) inside window $1.
click_in() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdo getwindowgeometry --shell "$1")" || return 1
  xdo mousemove "$((X + $2))" "$((Y + $3))" click 1
}
# The 确定/关闭 button at the right end of a dialog's button row.
click_last_button() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdo getwindowgeometry --shell "$1")" || return 1
  xdo mousemove "$((X + WIDTH - 48))" "$((Y + HEIGHT - 25))" click 1
}

# Starts the first instance (its log in $log, its id in $zq_pid) and waits for
# the main window ($main).
start_zq() {
  log="$work/$1.log"
  "$home/ZQ" >"$log" 2>&1 &
  zq_pid=$!
  wait_for 150 has_visible '澄岳杀毒软件' || fail "the main window did not appear"
  main="$(visible '澄岳杀毒软件')"
}
# Each case runs in a subshell: its fail ends the case, and its ZQ with it.
zq_pid=""
log=""
fail() {
  echo "FAIL: $*"
  [ -n "$log" ] && [ -f "$log" ] && tail -5 "$log"
  exit 1
}
end_case_zq() { [ -n "$zq_pid" ] && kill -KILL "$zq_pid" 2>/dev/null; }

# --- SIGTERM during a handed-over folder scan that deletes ------------------
sigterm_during_delete() {
  trap end_case_zq EXIT
  write_settings ClearVirus
  # Whether the run still gets to act between the signal and its stop
  # depends on what each thread was doing at the freeze: five rounds.
  local round
  for round in 1 2 3 4 5; do sigterm_round "$round"; done
}

sigterm_round() {
  local target="$work/target$1" samples d
  # Samples make up most of every folder, so that deleting goes on all
  # through the walk: a freeze then finds found files waiting for their
  # delete, which a run that goes on after the signal would make.
  mkdir -p "$target"
  : >"$work/sample-names"
  for d in $(seq -w 60); do
    mkdir "$target/d$d"
    for i in $(seq 100); do echo "clean $d $i" >"$target/d$d/c$i.exe"; done
    seq -f "$target/d$d/s%g.exe" 400 >>"$work/sample-names"
  done
  xargs -a "$work/sample-names" -n 500 sh -c 'tee "$@" <"$0" >/dev/null' "$work/sample.exe" ||
    fail "cannot copy the sample"
  samples_left() { find "$target" -name 's*.exe' | wc -l; }
  samples="$(samples_left)"

  start_zq "sigterm$1"
  local handed
  handed=$(now_ms)
  timeout 20 "$home/ZQ" "$target" || fail "round $1: the second start did not end by itself"
  # Looked at without a pause: the freeze is to come while deleting goes on.
  until [ "$(samples_left)" -lt "$samples" ]; do
    [ $(($(now_ms) - handed)) -lt 10000 ] || fail "round $1: nothing was deleted within 10 s"
  done
  kill -STOP "$zq_pid"
  local left
  left="$(samples_left)"
  if [ "$left" = 0 ]; then
    kill -CONT "$zq_pid"
    fail "round $1: every sample was gone before the signal: more files needed"
  fi
  find "$target" -type f | sort >"$work/before"
  history_of >"$work/history-before"
  local start
  start=$(now_ms)
  kill -TERM "$zq_pid"
  kill -CONT "$zq_pid"
  wait_for 30 bash -c "! kill -0 $zq_pid 2>/dev/null" || fail "round $1: the program still ran 3 s after SIGTERM"
  local took=$(($(now_ms) - start))
  wait "$zq_pid"
  local status=$?
  zq_pid=""
  # The freeze may catch the one action under way (a file found, its delete
  # not yet made): that one may still go. Any more means the run went on
  # acting after the signal.
  local gone count
  gone="$(find "$target" -type f | sort | comm -23 "$work/before" -)"
  count=$(printf '%s' "$gone" | grep -c .)
  echo "round $1: frozen with $((samples - left)) of $samples samples deleted;" \
    "ended ${took} ms after SIGTERM, status $status; $count deleted after the signal"
  [ "$status" = 0 ] || fail "round $1: exit status $status"
  [ "$count" -le 1 ] || fail "round $1: deleted after the signal: $count files, e.g. $(echo "$gone" | head -n 1)"
  history_of | cmp -s - "$work/history-before" ||
    fail "round $1: [History] was written after the signal: $(history_of | tr '\n' ' ')"
  flock -n "$home/ZQ.lock" true || fail "round $1: the instance lock outlived the program"
  rm -rf "$target"
}

# --- 停止 in twenty full-disk runs ------------------------------------------
stop_twenty_full_disk_runs() {
  trap end_case_zq EXIT
  # Every file examined: the scan's threads get through the executables of a
  # small disk within a second.
  write_settings IgnoreVirus True
  # However small the disk, every run has more to do than the longest wait
  # before 停止: 200 names of one clean executable with an 8 MiB section,
  # each fingerprinted on its own (1.6 GB of hashing), in a folder near the
  # top of the walk. The section's bytes are a hole: they cost no disk.
  local slow="$work/slow" big="$work/slow/big.exe"
  mkdir -p "$slow"
  cp "$work/sample.exe" "$big"
  # The one section's SizeOfRawData (at 0x188) becomes 8 MiB: 00 00 80 00.
  printf '\x00\x00\x80\x00' | dd of="$big" bs=1 seek=$((0x188)) conv=notrunc status=none ||
    fail "cannot make the slow file"
  truncate -s $((0x200 + 8 * 1024 * 1024)) "$big"
  for i in $(seq 200); do ln "$big" "$slow/l$i.exe"; done
  start_zq stop
  # The end of a run is timed twice: when its history is written (its first
  # end step, looked for without starting a process) and when its summary is
  # shown. Each time is taken after the look that saw it, so it is late by at
  # most one look.
  history_marked() { sed -i 's/^LastScanFiles=.*/LastScanFiles=-/' "$home/Settings.ini"; }
  history_written() {
    local line
    while IFS= read -r line; do
      [[ $line == LastScanFiles=[0-9]* ]] && return 0
    done <"$home/Settings.ini"
    return 1
  }
  local s e
  stamp s
  for _ in $(seq 20); do visible '扫描完成' >/dev/null; done
  stamp e
  echo "one look for the summary: $(((e - s) / 20)) ms"
  local ended=() shown=() slow=0 run delay start t end show summary
  for run in $(seq 20); do
    history_marked
    click_in "$main" "${full_disk_button[@]}" || fail "run $run: the main window is gone"
    eval "$(xdo getwindowgeometry --shell "$main")"
    xdo mousemove "$((X + stop_button[0]))" "$((Y + stop_button[1]))"
    delay=$((200 + RANDOM % 801))
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    if history_written || has_visible '扫描完成'; then
      fail "run $run: the run ended by itself before 停止 (${delay} ms): too little to scan here"
    fi
    # Pressed, then timed from the release, which is what 停止 acts on:
    # xdotool's own click waits about 100 ms after the release.
    xdo mousedown 1
    stamp start
    xdo mouseup 1
    end=""
    show=""
    while [ -z "$show" ]; do
      if [ -z "$end" ] && history_written; then stamp t; end=$((t - start)); fi
      if has_visible '扫描完成'; then
        stamp t
        show=$((t - start))
        # Written between the two looks: it is at least as early as this.
        [ -z "$end" ] && history_written && end="$show"
      fi
      stamp t
      [ $((t - start)) -lt 5000 ] ||
        fail "run $run: no summary 5 s after 停止 (clicked after ${delay} ms; has the button moved?)"
    done
    [ -n "$end" ] || fail "run $run: the summary came without a history"
    ended+=("$end")
    shown+=("$show")
    [ "$end" -le 200 ] && [ "$show" -le 200 ] || slow=$((slow + 1))
    echo "run $run: 停止 after ${delay} ms; history after ${end} ms, summary after ${show} ms"
    summary="$(visible '扫描完成')"
    click_last_button "$summary"
    wait_for 50 bash -c "! xdo search --onlyvisible --name '^扫描完成$' >/dev/null 2>&1" ||
      fail "run $run: the summary stayed"
    # The scan buttons are back once the run has left its scanning face.
    sleep 0.2
  done
  echo "history written after 停止 (ms): ${ended[*]}"
  echo "summary shown after 停止 (ms): ${shown[*]}"
  [ "$slow" = 0 ] || fail "$slow of 20 runs took longer than 200 ms to end after 停止"
  kill -TERM "$zq_pid"
  wait_for 50 bash -c "! kill -0 $zq_pid 2>/dev/null" || fail "SIGTERM did not end the program"
  zq_pid=""
}

# --- The virus alert does not hold the main window --------------------------
menu_while_alert_waits() {
  trap end_case_zq EXIT
  write_settings AlertVirus
  local target="$work/asked"
  mkdir -p "$target/sub"
  for i in $(seq 300); do echo "clean $i" >"$target/c$i.exe"; done
  cp "$work/sample.exe" "$target/sub/infected.exe"
  for i in $(seq 300); do echo "clean $i" >"$target/sub/z$i.exe"; done

  start_zq alert
  timeout 20 "$home/ZQ" "$target" || fail "the second start did not end by itself"
  wait_for 100 has_visible '发现病毒' || fail "no virus alert"
  local alert before start took popup
  alert="$(visible '发现病毒')"
  before="$(xdo search --onlyvisible --pid "$zq_pid" 2>/dev/null | sort)"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdo getwindowgeometry --shell "$main")"
  xdo mousemove "$((X + menu_button[0]))" "$((Y + menu_button[1]))" mousedown 1
  stamp start
  xdo mouseup 1
  # The menu is a new window of the program.
  new_window() { xdo search --onlyvisible --pid "$zq_pid" 2>/dev/null | sort | comm -13 <(echo "$before") - | head -n 1; }
  popup=""
  while [ -z "$popup" ] && [ $(($(now_ms) - start)) -lt 1000 ]; do popup="$(new_window)"; done
  [ -n "$popup" ] || fail "the tray menu did not open within 1 s while the alert waited"
  took=$(($(now_ms) - start))
  echo "tray menu open ${took} ms after the click, the alert waiting"
  xdo key Escape
  wait_for 20 bash -c "! xdo search --onlyvisible --pid $zq_pid 2>/dev/null | grep -qx $popup" ||
    fail "the menu did not close"
  has_visible '发现病毒' || fail "the alert went with the menu"
  # 忽略: the middle one of the three buttons at the right of the button row.
  eval "$(xdo getwindowgeometry --shell "$alert")"
  xdo mousemove "$((X + WIDTH - 124))" "$((Y + HEIGHT - 25))" click 1
  wait_for 100 has_visible '右键扫描结果' || fail "the run did not end after 忽略"
  [ -f "$target/sub/infected.exe" ] || fail "the ignored file is gone"
  has_visible '发现病毒' && fail "a second alert for one detection"
  # Every file was examined, the answered one among them.
  history_of | grep -qx 'LastScanFiles=601' || fail "not every file was examined: $(history_of | tr '\n' ' ')"
  history_of | grep -qx 'LastDetectedSpywares=1' || fail "the detection was not counted: $(history_of | tr '\n' ' ')"
  click_last_button "$(visible '右键扫描结果')"
  kill -TERM "$zq_pid"
  wait_for 50 bash -c "! kill -0 $zq_pid 2>/dev/null" || fail "SIGTERM did not end the program"
  wait "$zq_pid"
  local status=$?
  zq_pid=""
  [ "$status" = 0 ] || fail "exit status $status"
}

passed=0
failed=0
for case in "${cases[@]}"; do
  echo "== $case"
  case_start=$(now_ms)
  if ("$case"); then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  echo "== $case: $(($(now_ms) - case_start)) ms"
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
