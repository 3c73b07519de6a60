#!/usr/bin/env bash
# A short, repeatable fuzz run: every input of the seed folders, then a fixed
# number of inputs from seed 1. New inputs go to a scratch folder that is
# emptied first, never to the seed folders.
#   short_run.sh <fuzz binary> <scratch folder> <runs> <seed folder>...
set -euo pipefail
binary=$1 scratch=$2 runs=$3
shift 3
seeds=()
for folder in "$@"; do
  [[ -d $folder ]] && seeds+=("$folder")
done
# An undefined-behaviour report ends the run as a failure, as a memory error does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
# -max_len keeps a sample file's mutations quick; -timeout and -rss_limit_mb
# make a hang or a runaway allocation a failure of its own.
exec "$binary" -runs="$runs" -seed=1 -max_len=262144 -timeout=60 -rss_limit_mb=4096 \
  -print_final_stats=1 "$scratch" "${seeds[@]}"
