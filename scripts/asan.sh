#!/usr/bin/env bash
# Runs the plug-in test host on the test instrument (editor included) under AddressSanitizer and
# UndefinedBehaviorSanitizer: load, play, save and load state, open and close the editor, unload,
# with every leak reported at exit. With TOLVAR_ASAN_PRODUCT=1 it also builds the product under
# the sanitizers (long: the whole engine and editor) and runs its editor cases in the test host:
# Tolvar.clap and Tolvar.vst3 opened, driven and closed three times each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Its editor cases open windows: on the caller's private display (test.sh), or on one of our own.
source scripts/private_display.sh
start_private_display

build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_ASAN=ON -DTOLVAR_BENCH=OFF >/dev/null
cmake --build "$build" --target plugin_host -j "$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
"$build/tests/plugin_host/plugin_host" "$@"
if [ "${TOLVAR_ASAN_PRODUCT:-0}" = 1 ]; then
  cmake --build "$build" --target plugin_host_product_editor -j "$(nproc)"
  "$build/tests/plugin_host/plugin_host_product_editor" "$@"
fi
