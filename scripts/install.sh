#!/usr/bin/env bash
# Builds Tolvar.clap and Tolvar.vst3 (Release) and installs them to ~/.clap and ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF -DTOLVAR_BENCH=OFF >/dev/null
cmake --build "$build"
cmake --install "$build"
