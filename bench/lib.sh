# shellcheck shell=bash
# Sourced by bench/run and bench/limits: the Release build that both run,
# and their clock. Expects top, the source tree.

. "$top/scripts/lib.sh"

# release_build DIR TARGET...: configures DIR for Release without the tests
# and builds the targets. Quiet, unless cmake or the compiler fails: then
# its output goes to standard error and the script ends with status 1.
release_build() {
    local dir=$1
    shift
    quietly cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEPHRAL_TESTS=OFF || exit 1
    quietly cmake --build "$dir" --target "$@" || exit 1
}

# now VAR: sets VAR to the microseconds since the epoch, from the shell's own
# clock. No process is started for it (as "$(...)" would), whose start-up
# would be added to every sample.
now() { printf -v "$1" %s "${EPOCHREALTIME//[!0-9]/}"; }
