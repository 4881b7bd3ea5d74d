#!/usr/bin/env bash
# build.sh — configures and builds one build folder: build.sh <folder> [cmake options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
jobs=${SONAVO_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$here" -B "$here/$dir" -G Ninja "$@" >/dev/null
cmake --build "$here/$dir" -j "$jobs"
