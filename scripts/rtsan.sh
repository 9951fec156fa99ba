#!/usr/bin/env bash
# Runs the plug-in test host under RealtimeSanitizer: every process call it makes is a real-time
# context, and any allocation, lock or other unsafe call the plug-in makes there fails the run.
# Needs Debian's clang-22 (bookworm-security) with its runtime; installs them when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
# The sanitizer needs clang 20 or newer: Debian's clang-22 with its runtime.
bash scripts/setup.sh clang-22 libclang-rt-22-dev

# Its editor cases open windows: on the caller's private display (test.sh), or on one of our own.
source scripts/private_display.sh
start_private_display

build=build/rtsan
CC=clang-22 CXX=clang++-22 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTOLVAR_RTSAN=ON -DTOLVAR_BENCH=OFF >/dev/null
cmake --build "$build" --target plugin_host plugin_host_product -j "$(nproc)"
if command -v llvm-symbolizer >/dev/null; then export RTSAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"; fi
export RTSAN_OPTIONS="halt_on_error=1"
# The test instrument first, then the product binaries (their clang build uses AVX2 in the bank).
"$build/tests/plugin_host/plugin_host" "$@"
if grep -qw avx2 /proc/cpuinfo; then
  "$build/tests/plugin_host/plugin_host_product" "$@"
else
  echo "rtsan: this CPU has no AVX2; the product binaries were not checked"
fi
