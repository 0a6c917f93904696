#!/bin/sh
# Runs every fuzz target for SECONDS with a corpus seeded from tests/data.
# Usage: sh tests/fuzz/run.sh BUILD_DIR SECONDS
set -e
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../data"
corpus="$build/fuzz-corpus/readfile"
mkdir -p "$corpus" "$build/fuzz-artefacts"
for f in "$data"/input/*.xml "$data"/peer/*.xml "$data"/peer/*.kml; do
  [ -f "$f" ] && [ "$(wc -c < "$f")" -le 65536 ] && cp "$f" "$corpus/" || true
done
G_SLICE=always-malloc "$build/tests/fuzz/fuzz_readfile" "$corpus" \
  -dict="$here/xml.dict" -max_total_time="$seconds" -max_len=65536 -timeout=30 \
  -artifact_prefix="$build/fuzz-artefacts/" -print_final_stats=1
