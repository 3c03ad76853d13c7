#!/usr/bin/env bash
# Installs what is missing, builds Rangiro in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRANGIRO_TESTS=OFF -DRANGIRO_BENCH=OFF
cmake --build build/release --target Rangiro
exec ./build/release/app/Rangiro "$@"
