#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (sanitizers on,
# warnings as errors) and runs every test, headless; then builds the threaded
# test programs with the thread sanitizer in a tree of their own and runs
# them; last, compiles the optimised build with warnings as errors.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
bash scripts/install-deps.sh

build="${ZV_TEST_BUILD:-build/test}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_WERROR=ON \
      -DZV_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

export ZV_DISPLAY=headless ZV_AUDIO=null
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The display draws without GL. Should a library still bring the software GL,
# it draws inline and keeps no shader cache in the home folder: its threads,
# and its code generator's thread-local block, which this compiler's leak
# checker misreads at exit now and then, are the leak checker's known faults.
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
# The real-time device runs measure lateness, so they run after the rest, alone.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 -LE realtime
ctest --test-dir "$build" --output-on-failure --timeout 600 -L realtime

# The thread sanitizer's tree: its tests carry the label tsan, so
# `ctest --test-dir build/tsan -L tsan` runs them alone. Warnings are errors
# here too: the optimiser here sees code paths the first tree does not.
tsan="${ZV_TSAN_BUILD:-build/tsan}"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_TSAN=ON -DZV_WERROR=ON \
      -DZV_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "$(nproc)" --target zv_tsan_tests
export TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp"
ctest --test-dir "$tsan" --output-on-failure -j "$(nproc)" --timeout 600 -L tsan -LE realtime
# Of the real-time runs, the two that drive the program's own threads hardest.
ctest --test-dir "$tsan" --output-on-failure --timeout 600 -L tsan \
      -R '^(engine_realtime_capture_run|engine_sources_realtime_run)$'

# The optimised build that the run command makes sees code the debug build
# does not (the optimiser finds more to warn about); it compiles here, with
# the benchmarks, warnings as errors.
release="${ZV_RELEASE_CHECK_BUILD:-build/release-check}"
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_BENCH=ON -DZV_WERROR=ON \
      >/dev/null
cmake --build "$release" -j "$(nproc)"
