#!/usr/bin/env bash
# A long fuzz run of every target at once, each in its own process, for the
# given number of seconds. The corpus each target grows is kept in
# <build>/fuzz-long/<name>/corpus and taken up again by the next long run;
# inputs that fail land in <build>/fuzz-long/<name>/art, the log beside them.
#   long_run.sh <build folder with the libFuzzer targets> <seconds> [target...]
set -euo pipefail
build=$(cd "$1" && pwd) seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
((${#targets[@]})) || targets=(export_args base64 jpeg scrub export)
corpus_of_samples=$(cd "$here/../.." && pwd)/shared/corpus
symbolizer=$(command -v llvm-symbolizer-19 || ls /usr/lib/llvm-19/bin/llvm-symbolizer 2>/dev/null || true)
[[ -n $symbolizer ]] && export ASAN_SYMBOLIZER_PATH=$symbolizer
# A smaller quarantine of freed memory than the sanitizer's default keeps a
# run of hours under the memory limit, which then only catches real growth.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

pids=()
for name in "${targets[@]}"; do
  out=$build/fuzz-long/$name
  mkdir -p "$out/corpus" "$out/art"
  inputs=("$out/corpus" "$here/seeds/$name")
  [[ -d $here/regressions/$name ]] && inputs+=("$here/regressions/$name")
  [[ $name == export && -d $corpus_of_samples ]] && inputs+=("$corpus_of_samples")
  max_len=65536
  [[ $name == base64 || $name == jpeg ]] && max_len=4096
  "$build/fuzz_$name" -max_total_time="$seconds" -max_len="$max_len" -len_control=0 -timeout=30 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$out/art/" "${inputs[@]}" \
    > "$out/log.txt" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for name in "${targets[@]}"; do
  out=$build/fuzz-long/$name
  echo "$name: $(grep -E '^Done' "$out/log.txt" || echo 'stopped early'), $(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$out/log.txt" | tail -1),"\
       "$(find "$out/art" -type f | wc -l) failing inputs"
done
exit $status
