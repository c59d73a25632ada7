# The other systems that zephral is built for here, one line each: the name
# that scripts/cross, scripts/cross-test and scripts/install-deps take (its
# toolchain is cmake/toolchain-NAME.cmake), its Debian architecture (- for
# none), the Debian package of its cross compiler, the Debian package that
# runs its programs here and the command that does (qemu's -L gives a
# dynamically linked program its libraries), and what it is.
# Sourced by bash scripts.
targets_table='
windows-x86_64 | -     | g++-mingw-w64-x86-64-posix | wine64    | /usr/lib/wine/wine64                    | 64-bit Windows
linux-aarch64  | arm64 | g++-aarch64-linux-gnu      | qemu-user | qemu-aarch64 -L /usr/aarch64-linux-gnu  | 64-bit ARM Linux (Raspberry Pi 3 and later with a 64-bit system)
linux-armhf    | armhf | g++-arm-linux-gnueabihf    | qemu-user | qemu-arm -L /usr/arm-linux-gnueabihf    | 32-bit ARM Linux, ARMv7 (Raspberry Pi 2 and later with a 32-bit system)
linux-s390x    | s390x | g++-s390x-linux-gnu        | qemu-user | qemu-s390x -L /usr/s390x-linux-gnu      | big-endian Linux (IBM Z)
'

# The names, one a line.
target_names() { awk -F' *[|] *' 'NF > 1 { print $1 }' <<<"$targets_table"; }

# target NAME: sets target_arch, target_compiler, target_runner_package,
# target_runner and target_what from NAME's line; status 1 for a name not
# in the table.
target() {
    local line
    line=$(awk -F' *[|] *' -v OFS='\t' -v t="$1" '$1 == t { $1 = $1; print }' <<<"$targets_table")
    [ -n "$line" ] || return 1
    IFS=$'\t' read -r _ target_arch target_compiler target_runner_package target_runner target_what <<<"$line"
}

# The target whose Debian architecture is ARCH, if any.
target_of_arch() { awk -F' *[|] *' -v a="$1" 'NF > 1 && $2 == a { print $1 }' <<<"$targets_table"; }
