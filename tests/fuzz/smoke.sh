#!/bin/sh
# A fuzz target's smoke run: a fixed seed, a short time, the seed corpus
# read-only (new inputs go to a scratch folder). Fails on any crash, leak,
# time-out or sanitizer report.
#   smoke.sh TARGET CORPUS SECONDS WORKDIR
set -eu
target=$1 corpus=$2 seconds=$3 work=$4
rm -rf "$work"
mkdir -p "$work/new"
exec "$target" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/new" "$corpus"
