#!/bin/sh
# Runs each fuzz target for SECONDS with a corpus seeded from tests/data.
# Usage: sh tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# (targets: readfile feed results mapfile; all of them when none is named)
set -e
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-60}
shift 2 || shift $#
targets=${*:-readfile feed results mapfile}
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../data"
mkdir -p "$build/fuzz-artefacts"
for target in $targets; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  case $target in
    readfile) seeds="$data/input/*.xml $data/peer/*.xml $data/peer/*.kml $data/peer/trees/*" ;;
    feed) seeds="$data/files/*.xml $data/files/*.kml $data/files/*.txt $data/files/*.xyd $data/peer/*.kml $data/peer/*.txt $data/peer/tables/*" ;;
    results) seeds="$data/files/*.nfr" ;;
    mapfile) seeds="$data/files/*.map $data/files/*map*.kml $data/peer/*.kml" ;;
  esac
  for f in $seeds; do
    [ -f "$f" ] && [ "$(wc -c < "$f")" -le 65536 ] && cp "$f" "$corpus/" || true
  done
  G_SLICE=always-malloc "$build/tests/fuzz/fuzz_$target" "$corpus" \
    -dict="$here/xml.dict" -max_total_time="$seconds" -max_len=65536 -timeout=30 \
    -artifact_prefix="$build/fuzz-artefacts/$target-" -print_final_stats=1
done
