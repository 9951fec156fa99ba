#!/usr/bin/env bash
# Runs the plug-in test host on the test instrument (editor included) under AddressSanitizer and
# UndefinedBehaviorSanitizer: load, play, save and load state, open and close the editor, unload,
# with every leak reported at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_ASAN=ON -DTOLVAR_BENCH=OFF >/dev/null
cmake --build "$build" --target plugin_host -j "$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
"$build/tests/plugin_host/plugin_host" "$@"
