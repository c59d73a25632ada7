# shellcheck shell=bash
# Sourced by bench/run and bench/limits: the builds that they run,
# and their clock. Expects top, the source tree.

. "$top/scripts/lib.sh"

# release_build DIR TARGET...: configures DIR for Release without the tests
# and builds the targets, from the source tree SRC (default top). Quiet,
# unless cmake or the compiler fails: then its output goes to standard error
# and the script ends with status 1.
release_build() {
    local dir=$1
    shift
    quietly cmake -S "${SRC:-$top}" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEPHRAL_TESTS=OFF || exit 1
    quietly cmake --build "$dir" --target "$@" || exit 1
}

# package_build DIR TARGET...: the same, built as debian/rules builds the
# Debian package's program: linked with the shared libraries, with the
# flags of dpkg-buildflags and all hardening, and no build type of cmake's
# (dh's None). Needs dpkg-dev.
package_build() {
    local dir=$1 all=DEB_BUILD_MAINT_OPTIONS=hardening=+all cxx ld
    shift
    cxx="$(env $all dpkg-buildflags --get CXXFLAGS) $(env $all dpkg-buildflags --get CPPFLAGS)"
    ld=$(env $all dpkg-buildflags --get LDFLAGS)
    quietly cmake -S "${SRC:-$top}" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DZEPHRAL_TESTS=OFF \
        -DZEPHRAL_STATIC=OFF "-DCMAKE_CXX_FLAGS=$cxx" "-DCMAKE_EXE_LINKER_FLAGS=$ld" || exit 1
    quietly cmake --build "$dir" --target "$@" || exit 1
}

# now VAR: sets VAR to the microseconds since the epoch, from the shell's own
# clock. No process is started for it (as "$(...)" would), whose start-up
# would be added to every sample.
now() { printf -v "$1" %s "${EPOCHREALTIME//[!0-9]/}"; }
