#!/usr/bin/env bash
# Runs every libFuzzer harness of a fuzzing build at once, each for the given
# number of seconds, and fails when any of them finds an input that breaks it.
#   fuzz/run.sh BUILD_DIR SECONDS [HARNESS...]
# Each harness grows a working corpus in BUILD_DIR/fuzz-corpus/<harness>, seeded
# from fuzz/corpus/<harness>; a breaking input lands in BUILD_DIR/fuzz-findings/<harness>/
# and belongs in fuzz/corpus/<harness>/ once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
seconds=$2
shift 2
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  for program in "$build"/fuzz/fuzz_*; do harnesses+=("${program##*/fuzz_}"); done
fi

declare -A pids
for harness in "${harnesses[@]}"; do
  corpus="$build/fuzz-corpus/$harness"
  findings="$build/fuzz-findings/$harness"
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 -print_final_stats=1
           -artifact_prefix="$findings/")
  # The document harnesses get the document's tokens and room for two documents.
  [ "$harness" = base64 ] || options+=(-dict=fuzz/json.dict -max_len=8192)
  "$build/fuzz/fuzz_$harness" "${options[@]}" "$corpus" "fuzz/corpus/$harness" \
    > "$build/fuzz-$harness.log" 2>&1 &
  pids[$harness]=$!
done

failed=0
for harness in "${harnesses[@]}"; do
  if wait "${pids[$harness]}"; then
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$harness.log" | tail -n 1)
    echo "fuzz $harness: no finding in ${seconds} s, ${executions:-?} executions"
  else
    failed=1
    echo "fuzz $harness: FINDING, see $build/fuzz-$harness.log and $build/fuzz-findings/$harness/"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|property violated|terminate called)' \
      "$build/fuzz-$harness.log" || tail -20 "$build/fuzz-$harness.log"
  fi
done
exit "$failed"
