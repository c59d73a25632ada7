# Helpers of the bash scripts here; sourced.

# quietly COMMAND...: runs COMMAND with its output kept aside, and shows
# that output on standard error when it fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    cat "$log" >&2
    echo "$(basename "$0"): failed with status $status: $*" >&2
  fi
  rm -f "$log"
  return $status
}

# A wine of our own for the Windows program (wine64 is the runner of
# windows-x86_64 in targets.sh): wine_start makes a fresh prefix and a
# server that stays for the whole run, with wine's own services started
# before any run of the program, since a service started by a run would
# hold that run's output pipes open until the server ends; wine_stop ends
# the server and removes the prefix.
wine_start() {
  export WINEPREFIX WINEDEBUG=-all
  WINEPREFIX=$(mktemp -d)
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
  /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1
}
wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  /usr/lib/wine/wineserver -k || true
  rm -rf "$WINEPREFIX"
}

# deb_check DEB: the fields and files of a .deb of zephral, and its
# changelog's version. Needs dpkg-dev.
deb_field() { dpkg-deb -f "$1" "$2"; }
deb_fail() { echo "$(basename "$0"): $(basename "$1"): $2" >&2; exit 1; }
deb_check() {
  local deb=$1 contents changes logged f
  [ "$(deb_field "$deb" Package)" = zephral ] || deb_fail "$deb" "package name is '$(deb_field "$deb" Package)'"
  [ "$(deb_field "$deb" Section)" = hamradio ] || deb_fail "$deb" "section is '$(deb_field "$deb" Section)'"
  [ -n "$(deb_field "$deb" Maintainer)" ] || deb_fail "$deb" "no maintainer"
  # The program needs the C library alone (tests/check-libs).
  deb_field "$deb" Depends | grep -Eqx 'libc6( \(>= [0-9.]+\))?' ||
    deb_fail "$deb" "depends on more than libc6, or on nothing from dpkg-shlibdeps: '$(deb_field "$deb" Depends)'"
  [ "$(deb_field "$deb" Description | wc -l)" -gt 2 ] || deb_fail "$deb" "no long description"
  contents=$(dpkg-deb -c "$deb")
  for f in ./usr/bin/zephral ./usr/share/man/man1/zephral.1.gz ./usr/share/doc/zephral/copyright \
           ./usr/share/doc/zephral/changelog.Debian.gz ./usr/share/doc/zephral/examples/station/varn.msg; do
    grep -q " $f\$" <<<"$contents" || deb_fail "$deb" "$f is not in the package"
  done
  dpkg-deb -I "$deb" control
  changes=$(mktemp)
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zephral/changelog.Debian.gz | gzip -dc >"$changes"
  logged=$(dpkg-parsechangelog -l "$changes" -S Version)
  rm "$changes"
  [ "$logged" = "$(deb_field "$deb" Version)" ] || deb_fail "$deb" "the changelog's latest version is $logged, the package's $(deb_field "$deb" Version)"
}

# lintian_check FILE: lintian with every tag shown (-I --pedantic) on FILE,
# a .deb or a .changes; lintian_verdict LOG judges what it printed: it
# shows it and fails on any error or warning but
# initial-upload-closes-no-bugs (a first upload closes no bug until one is
# filed). Needs lintian.
lintian_check() {
  local log
  log=$(mktemp)
  echo "== lintian -I --pedantic $(basename "$1")"
  lintian -I --pedantic --fail-on none "$1" >"$log" 2>&1 || { cat "$log"; deb_fail "$1" "lintian failed"; }
  lintian_verdict "$log"
  rm "$log"
}
lintian_verdict() {
  cat "$1"
  if grep -E '^[EW]: ' "$1" | grep -vq ' initial-upload-closes-no-bugs'; then
    echo "$(basename "$0"): lintian finds fault with the package" >&2
    exit 1
  fi
  echo "lintian: no error or warning but initial-upload-closes-no-bugs"
}
