#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs all tests, then
# builds and runs the whole suite a second time under AddressSanitizer + UndefinedBehaviorSanitizer
# (it replays the fuzz regression inputs in both). RANGIRO_SANITIZE_PASS=0 skips the second pass.
# Extra arguments go to both CMake configurations.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
root=$(pwd -P)
build=${RANGIRO_BUILD_DIR:-build/test}
jobs=${RANGIRO_TEST_JOBS:-2}

# The compiler cache is shared by every clone on the machine: paths below the clone's root are
# hashed relative to it (base_dir), the working folder is left out (hash_dir) and CMake maps the
# root out of the debug info, so a fresh clone in another folder finds the objects an earlier one
# compiled. The sloppiness lets precompiled headers and the fresh timestamps of a checkout hit.
# Set here only, never in the user's ccache.conf; a size set there is kept.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$root
    export CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    if [ -z "${CCACHE_MAXSIZE:-}" ] && ccache -p | grep -q '^(default) max_size '; then
        export CCACHE_MAXSIZE=10G
    fi
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRANGIRO_WERROR=ON \
    -DRANGIRO_LLD=ON "${launcher[@]}" "$@"
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ "${RANGIRO_SANITIZE_PASS:-1}" != 0 ]; then
    sanitize=${RANGIRO_SANITIZE_BUILD_DIR:-build/sanitize}
    # -Og and line tables only (the reports keep file and line): with the sanitizers, -O2 -g
    # took twice as long to compile, the test sources three times as long.
    cmake -S . -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRANGIRO_WERROR=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1 -DNDEBUG" -DRANGIRO_SANITIZE=ON \
        -DRANGIRO_BENCH=OFF -DRANGIRO_LLD=ON "${launcher[@]}" "$@"
    cmake --build "$sanitize"
    # Leak reports stay off here; the suite also passed with them on (detect_leaks=1) when this
    # pass was added.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "$sanitize" --output-on-failure -j "$jobs"
fi
