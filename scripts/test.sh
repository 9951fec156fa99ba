#!/usr/bin/env bash
# Builds everything (tests and benchmarks included) and runs every test through CTest.
# GUI tests run on a private Xvfb started for the run (scripts/private_display.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/test
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"

# The GUI tests drive the X pointer and keyboard: they run on a private X server of their own,
# never on the desktop's display nor on one another program could reach.
source scripts/private_display.sh
start_private_display

# The plug-in binaries built once more with RealtimeSanitizer: any allocation, lock or other
# unsafe call inside process fails the run.
bash scripts/rtsan.sh --gtest_brief=1
# The test host on the test instrument and its editor under AddressSanitizer: no leak, no fault.
bash scripts/asan.sh --gtest_brief=1

# Every test; CTest's summary closes the run.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
