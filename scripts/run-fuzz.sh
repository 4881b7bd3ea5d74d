#!/usr/bin/env bash
# run-fuzz.sh — runs every fuzz target of a fuzz build for a few seconds on its seeds:
# run-fuzz.sh <build folder> <seconds>. A crash fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1; seconds=${2:-15}
shopt -s nullglob
for target in "$here/$build"/fuzz/*Fuzz; do
  name=$(basename "$target")
  corpus="$here/fuzz/corpus/$name"
  work=$(mktemp -d)
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  echo "fuzz: $name for ${seconds}s"
  (cd "$work" && "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=0 "$work" "${seeds[@]}" > "$work/log" 2>&1) || {
    tail -n 60 "$work/log"; echo "fuzz: $name FAILED"; exit 1; }
  rm -rf "$work"
done
