#!/usr/bin/env bash
# Builds everything (tests and benchmarks included) and runs every test through CTest.
# GUI tests need an X display: when there is none, a private Xvfb is started for the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/test
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X${n}-lock" ]; then
      # -noreset: without it the server resets whenever its last client leaves and refuses
      # connections meanwhile, which fails the next test's window at random.
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi

# The plug-in binaries built once more with RealtimeSanitizer: any allocation, lock or other
# unsafe call inside process fails the run.
bash scripts/rtsan.sh --gtest_brief=1
# The test host on the test instrument and its editor under AddressSanitizer: no leak, no fault.
bash scripts/asan.sh --gtest_brief=1

# Every test; CTest's summary closes the run.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
