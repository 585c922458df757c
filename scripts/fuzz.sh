#!/usr/bin/env bash
# Builds the libFuzzer targets of the data-file reader and the CSV import with clang-14 in
# build-fuzz and runs them for a bounded time, shared between the targets.
#   scripts/fuzz.sh            about 30 s in all
#   scripts/fuzz.sh 3600       an hour
# New inputs that reach new code are kept in fuzz-corpus/<target>/; a crashing input is
# written to build-fuzz/artifacts/ and the script fails.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-30}
build=$root/build-fuzz
targets=(data_file_fuzzer record_roundtrip_fuzzer csv_reader_fuzzer key_decoder_fuzzer)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DAPPLICANTS_FUZZ=ON -DAPPLICANTS_TESTS=OFF \
  -DAPPLICANTS_BENCH=OFF >/dev/null
ninja -C "$build" "${targets[@]}"

each=$((total / ${#targets[@]}))
((each >= 1)) || each=1
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  corpus=$root/fuzz-corpus/$target
  mkdir -p "$corpus"
  inputs=("$corpus")
  [[ -d $root/tests/fuzz/seeds/$target ]] && inputs+=("$root/tests/fuzz/seeds/$target")
  dict=$root/tests/fuzz/${target%_fuzzer}.dict
  [[ -f $dict ]] || dict=$root/tests/fuzz/data_file.dict
  echo "fuzz: $target for ${each}s"
  "$build/tests/fuzz/$target" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
    -dict="$dict" -artifact_prefix="$build/artifacts/$target-" \
    -print_final_stats=1 "${inputs[@]}" 2>"$build/$target.log" ||
    { tail -n 60 "$build/$target.log"; echo "fuzz: $target FAILED"; exit 1; }
  grep -E '^stat::number_of_executed_units' "$build/$target.log" | sed "s/^/fuzz: $target /"
done
echo "fuzz: no crash, no sanitizer report, every record read back"
