#!/usr/bin/env bash
# run-fuzz.sh — runs the fuzz targets of a build: run-fuzz.sh <build folder> [total seconds].
#
# Every target first runs once over its whole seed corpus (fuzz/corpus/<Target>/). Then a
# fixed total budget (default 60 s) is shared by a few targets in slices of
# FUZZ_SLICE_SECONDS (default 10 s); which targets get a slice rotates with the commit, so
# consecutive commits explore different targets and each run costs the same. New inputs
# found while exploring stay in a scratch folder; with FUZZ_MERGE=1 the ones that add
# coverage are merged into the target's corpus (the corpus grows only from real finds).
# A crash, or an input that runs past 30 s, fails the run and leaves its input under
# <build folder>/fuzz-artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
budget=${2:-${FUZZ_SECONDS:-60}}
slice=${FUZZ_SLICE_SECONDS:-10}
shopt -s nullglob

targets=("$here/$build"/fuzz/*Fuzz)
count=${#targets[@]}
if [ "$count" -eq 0 ]; then
  echo "fuzz: no targets in $build/fuzz"; exit 1
fi
artifacts="$here/$build/fuzz-artifacts"
mkdir -p "$artifacts"
options=(-rss_limit_mb=2048 -max_len=65536 -timeout=30 -print_final_stats=0 -artifact_prefix="$artifacts/")

# run <target> <log> <libFuzzer arguments...>: runs one target in a scratch folder; a
# failure prints the end of its log and ends the script.
run() {
  local target=$1 log=$2; shift 2
  (cd "$work" && "$target" "${options[@]}" "$@" > "$log" 2>&1) || {
    tail -n 60 "$log"; echo "fuzz: $(basename "$target") FAILED (inputs in $artifacts)"; exit 1; }
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "fuzz: $count targets, each over its seeds"
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus="$here/fuzz/corpus/$name"
  [ -d "$corpus" ] || { echo "fuzz: $name has no seed corpus"; exit 1; }
  run "$target" "$work/$name.seeds.log" -runs=0 "$corpus"
done

slices=$(( budget / slice ))
[ "$slices" -gt "$count" ] && slices=$count
# The commit picks where the rotation starts (a fixed start outside a git tree).
commit=$(git -C "$here" rev-list --count HEAD 2>/dev/null || echo 0)
start=$(( commit * slices % count ))
for (( i = 0; i < slices; ++i )); do
  target=${targets[$(( (start + i) % count ))]}
  name=$(basename "$target")
  corpus="$here/fuzz/corpus/$name"
  finds="$work/$name.finds"
  mkdir -p "$finds"
  echo "fuzz: $name for ${slice}s"
  run "$target" "$work/$name.log" -max_total_time="$slice" "$finds" "$corpus"
  if [ "${FUZZ_MERGE:-0}" = 1 ] && [ -n "$(ls -A "$finds")" ]; then
    run "$target" "$work/$name.merge.log" -merge=1 "$corpus" "$finds"
    echo "fuzz: $name corpus merged"
  fi
done
