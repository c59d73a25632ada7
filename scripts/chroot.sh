# A fresh minimal Debian 12 or 13 in a chroot, for the checks that must not
# depend on what this machine has (check-setup, check-package, ci-chroot).
# Sourced by bash scripts that run as root.
#   chroot_open 12|13   makes the system in $chroot_root and sets $suite;
#                       it and its mounts go when the script ends, however
#                       it ends
#   chroot_run COMMAND  runs COMMAND with bash in it, as root, from /root,
#                       in a clean environment
# The base system is debootstrap's, kept as a tarball in CACHE (default
# /var/cache/zephral-ci), named by what makes it and made anew after a
# week; the chroot itself is made afresh every time, in a directory of its
# own under /var/tmp. Needs debootstrap and Debian's archive at MIRROR
# (default http://deb.debian.org/debian).
chroot_cache=${CACHE:-/var/cache/zephral-ci}
chroot_mirror=${MIRROR:-http://deb.debian.org/debian}
chroot_security=${SECURITY_MIRROR:-http://deb.debian.org/debian-security}
chroot_variant=minbase

chroot_fail() { echo "$(basename "$0"): $*" >&2; exit 1; }

chroot_mounts() { awk -v r="$chroot_root/" 'index($5, r) == 1 { print $5 }' /proc/self/mountinfo; }
chroot_close() {
  local status=$? m
  [ -n "${chroot_work:-}" ] || exit $status
  # Deepest first; the bind of /dev is a slave, so nothing goes back to the
  # host's /dev.
  for m in $(chroot_mounts | sort -r); do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
  if [ -n "$(chroot_mounts)" ]; then
    echo "$(basename "$0"): still mounted, $chroot_work left as it is:" >&2
    chroot_mounts >&2
    exit 1
  fi
  rm -rf --one-file-system "$chroot_work"
  rm -f "$chroot_base.$$"
  exit $status
}

chroot_open() {
  case $1 in
    12) suite=bookworm ;;
    13) suite=trixie ;;
    *) chroot_fail "no Debian $1 (12 or 13)" ;;
  esac
  [ "$(id -u)" -eq 0 ] || chroot_fail "needs root (debootstrap, chroot, mount)"
  local tool key t0=$SECONDS
  for tool in debootstrap chroot mount umount; do
    command -v "$tool" >/dev/null || chroot_fail "$tool is missing (apt-get install debootstrap)"
  done
  key=$(printf '%s\n' "$suite" "$chroot_variant" "$chroot_mirror" "$chroot_security" "$(debootstrap --version)" |
    sha256sum | cut -c1-12)
  chroot_base=$chroot_cache/debian-$suite-$chroot_variant-$key.tar.gz
  mkdir -p "$chroot_cache"
  find "$chroot_cache" -maxdepth 1 -name "debian-$suite-$chroot_variant-*.tar.gz" -mtime +6 -delete

  chroot_work=$(mktemp -d /var/tmp/zephral-chroot.XXXXXX)
  chroot_root=$chroot_work/root
  trap chroot_close EXIT
  trap 'exit 130' INT TERM
  mkdir "$chroot_root"
  if [ -f "$chroot_base" ] && tar -C "$chroot_root" --numeric-owner -xzf "$chroot_base"; then
    echo "== Debian $1 from $chroot_base"
  else
    if [ -f "$chroot_base" ]; then
      echo "$(basename "$0"): $chroot_base is damaged, made anew" >&2
      rm -f "$chroot_base" && rm -rf --one-file-system "$chroot_root" && mkdir "$chroot_root"
    fi
    echo "== debootstrap --variant=$chroot_variant $suite (cached as $chroot_base)"
    debootstrap --variant=$chroot_variant "$suite" "$chroot_root" "$chroot_mirror" >"$chroot_work/debootstrap.log" 2>&1 ||
      { tail -n 30 "$chroot_work/debootstrap.log"; chroot_fail "debootstrap failed"; }
    cat >"$chroot_root/etc/apt/sources.list" <<EOF
deb $chroot_mirror $suite main
deb $chroot_mirror $suite-updates main
deb $chroot_security $suite-security main
EOF
    # As small as a fresh system before its first apt-get update.
    rm -rf "$chroot_root"/var/cache/apt/archives/*.deb "$chroot_root"/var/lib/apt/lists/*
    # Another run may be making the same tarball: each writes its own.
    tar -C "$chroot_root" --numeric-owner -czf "$chroot_base.$$" . && mv "$chroot_base.$$" "$chroot_base"
  fi
  # What a machine has and a bare chroot lacks: /proc, /dev (with
  # /dev/full, /dev/shm, /dev/fuse and the pty devices) and a resolver.
  mount -t proc proc "$chroot_root/proc"
  mount --rbind /dev "$chroot_root/dev"
  mount --make-rslave "$chroot_root/dev"
  [ ! -e /etc/resolv.conf ] || cp /etc/resolv.conf "$chroot_root/etc/resolv.conf"
  echo "Debian $1 ready after $((SECONDS - t0)) s"
}

chroot_run() {
  chroot "$chroot_root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root && $1"
}
