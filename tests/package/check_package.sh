#!/usr/bin/env bash
# check_package.sh build DIR BUILD_DIR   make the package into DIR (or copy $ZQ_DEB there)
# check_package.sh contents DIR HAS_DESKTOP   file list, owners, modes and the files that matter
# check_package.sh lintian DIR           lintian reports no errors
# check_package.sh unit UNIT             the guard's unit keeps only the privileges it needs
# Exit 77 (skipped) when a tool or the package is missing.
set -uo pipefail
# The skins' folders have Chinese names: the archive tools convert file names
# through the locale, and under C or POSIX (a login with none set) they cannot
# read them.
export LC_ALL=C.UTF-8

step="$1"
dir="$2"
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  failed=1
}
failed=0

package() {
  local deb
  deb="$(ls "$dir"/zq_*.deb 2>/dev/null | head -n 1)"
  [ -n "$deb" ] || skip "no package in $dir (package_build was skipped or failed)"
  echo "$deb"
}

case "$step" in
build)
  command -v dpkg-deb >/dev/null || skip "dpkg-deb is missing (./build.sh deb installs it)"
  command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is missing (./build.sh deb installs dpkg-dev)"
  rm -rf "$dir" && mkdir -p "$dir"
  if [ -n "${ZQ_DEB:-}" ]; then
    cp "$ZQ_DEB" "$dir/" || exit 1
  else
    (cd "$3" && cpack -G DEB -B "$dir" >"$dir/cpack.log" 2>&1) || {
      cat "$dir/cpack.log"
      exit 1
    }
  fi
  ls "$dir"/zq_*.deb
  ;;

contents)
  command -v dpkg-deb >/dev/null || skip "dpkg-deb is missing"
  deb="$(package)" || exit 77
  has_desktop="$3"
  list="$(dpkg-deb -c "$deb" | awk '{ path = $6; for (i = 7; i <= NF; ++i) path = path " " $i; print $1, $2, path }')"

  # Everything belongs to root, and only root may change it.
  while read -r mode owner path; do
    [ "$owner" = root/root ] || fail "$path belongs to $owner"
    case "$mode" in
    l*) ;;
    ?????w*|????????w*) fail "$path is writable by others than root ($mode)" ;;
    esac
    case "$path" in
    ./usr/share/*) [[ "$mode" == -*x* ]] && fail "$path under /usr/share is executable ($mode)" ;;
    esac
  done <<<"$list"

  expect() {  # expect MODE PATH: an entry with exactly this mode
    grep -qxF -- "$1 root/root $2" <<<"$list" || fail "missing: $1 $2 (have: $(grep -F -- " $2" <<<"$list" | head -n 1))"
  }
  absent() {
    if grep -qE -- "$1" <<<"$list"; then fail "should not be in the package: $(grep -E -- "$1" <<<"$list" | head -n 1)"; fi
  }
  expect -rwxr-xr-x ./usr/lib/zq/zqscan
  expect -rwxr-xr-x ./usr/libexec/zq/zq-guard
  expect lrwxrwxrwx "./usr/bin/zqscan -> ../lib/zq/zqscan"
  expect -rwxr-xr-x ./usr/lib/zq/zqupdate
  expect lrwxrwxrwx "./usr/bin/zqupdate -> ../lib/zq/zqupdate"
  expect -rw-r--r-- ./usr/share/man/man1/zqupdate.1.gz
  expect -rw-r--r-- ./lib/systemd/system/zq-guard.service
  for f in Settings.ini RCS.ini Version.ini Quarantine.ini software.html zq.ico alert.wav notify.wav \
    0.sig 1.sig 2.sig 3.sig 4.sig 5.sig 6.sig 7.sig 8.sig 9.sig A.sig B.sig C.sig D.sig E.sig F.sig G.sig; do
    expect -rw-r--r-- "./usr/share/zq/$f"
  done
  expect drwxr-xr-x ./usr/share/zq/quarantine/
  grep -qE '^-rw-r--r-- root/root \./usr/share/zq/Skin/经典蓝/.+\.bmp$' <<<"$list" || fail "no skin bitmaps in /usr/share/zq/Skin"
  for size in 16 22 24 32 48 64 128 256; do
    expect -rw-r--r-- "./usr/share/icons/hicolor/${size}x${size}/apps/zq.png"
  done
  expect -rw-r--r-- ./usr/share/doc/zq/copyright
  if [ "$has_desktop" = 1 ]; then
    expect -rwxr-xr-x ./usr/lib/zq/ZQ
    expect lrwxrwxrwx "./usr/bin/zq -> ../lib/zq/ZQ"
    expect -rw-r--r-- ./usr/share/applications/zq.desktop
  fi
  # No executable, service file, build stamp or user data in the template.
  absent '\./usr/share/zq/(ZQ|zqscan|zqsig|zqupdate|zq-guard|zq-guard\.service|VevezoRezezad\.ini)$'
  absent '\.generated$'
  absent '\./usr/share/zq/quarantine/.'

  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  dpkg-deb -x "$deb" "$work/root" && dpkg-deb -e "$deb" "$work/control" || fail "cannot unpack $deb"
  unit="$work/root/lib/systemd/system/zq-guard.service"
  grep -qx 'ExecStart=/usr/libexec/zq/zq-guard' "$unit" || fail "the unit does not start /usr/libexec/zq/zq-guard"
  grep -qx 'ProtectSystem=strict' "$unit" || fail "the unit lacks ProtectSystem=strict"
  grep -q '^ProtectHome=' "$unit" && fail "the unit hides the home folders the guard must read"
  grep -q '^PrivateTmp=' "$unit" && fail "the unit gives the guard a /tmp of its own"
  # The machine-readable copyright names the licence the program is under.
  copyright="$work/root/usr/share/doc/zq/copyright"
  grep -qx 'License: GPL-2+' "$copyright" || fail "the copyright file does not name GPL-2+"
  grep -qF '/usr/share/common-licenses/GPL-2' "$copyright" || fail "the copyright file does not point at the GPL-2 text"
  if [ "$has_desktop" = 1 ]; then
    desktop="$work/root/usr/share/applications/zq.desktop"
    grep -qx 'Name\[zh_CN\]=澄岳杀毒' "$desktop" || fail "the desktop entry lacks the Chinese name"
    grep -qx 'GenericName=Antivirus' "$desktop" || fail "the desktop entry lacks the generic name"
  fi
  grep -qF "deb-systemd-helper enable 'zq-guard.service'" "$work/control/postinst" || fail "postinst does not enable the guard"
  grep -qF 'deb-systemd-invoke $_dh_action' "$work/control/postinst" || fail "postinst does not (re)start the guard"
  grep -qF "deb-systemd-invoke stop 'zq-guard.service'" "$work/control/prerm" || fail "prerm does not stop the guard"
  grep -qF "deb-systemd-helper purge 'zq-guard.service'" "$work/control/postrm" || fail "postrm does not forget the guard on purge"
  [ $failed = 0 ] && echo "package contents as expected: $deb"
  exit $failed
  ;;

lintian)
  command -v lintian >/dev/null || skip "lintian is missing (./build.sh deb installs it)"
  deb="$(package)" || exit 77
  out="$(lintian --fail-on error --allow-root "$deb" 2>&1)"
  rc=$?
  echo "$out"
  [ $rc = 0 ] || fail "lintian reports errors"
  exit $failed
  ;;

unit)
  # The guard runs as root: it keeps the three capabilities it uses and can
  # gain no others, whatever it runs.
  unit="$dir"
  grep -qx 'NoNewPrivileges=yes' "$unit" || fail "the unit lets the guard gain privileges"
  caps="$(sed -n 's/^CapabilityBoundingSet=//p' "$unit")"
  [ "$(echo "$caps" | tr ' ' '\n' | sort | tr '\n' ' ')" = "CAP_DAC_READ_SEARCH CAP_SYS_ADMIN CAP_SYS_PTRACE " ] ||
    fail "the unit's capabilities are not exactly those the guard needs: '$caps'"
  if command -v systemd-analyze >/dev/null && systemd-analyze security --help 2>/dev/null | grep -q -- '--offline'; then
    # 4.0 on systemd's scale of 0 (locked down) to 10 (anything goes).
    systemd-analyze security --offline=yes --threshold=40 "$unit" >/dev/null 2>&1 ||
      fail "systemd-analyze rates the unit's exposure above 4.0: $(systemd-analyze security --offline=yes "$unit" 2>&1 | tail -n 1)"
  else
    echo "systemd-analyze security --offline is not available: the exposure was not rated"
  fi
  [ $failed = 0 ] && echo "the guard's unit is locked down: $unit"
  exit $failed
  ;;

*)
  echo "usage: check_package.sh build|contents|lintian|unit DIR ..." >&2
  exit 2
  ;;
esac
