#!/usr/bin/env bash
# Builds the fuzz target of the bitmap-block reader in its own build folder
# with clang and runs it for a while on a corpus kept in that folder, seeded
# with the blocks dib_seeds makes.  Any finding (a crash, a sanitizer report,
# a broken check, a leak, a hang) fails, and the input is kept in
# FOLDER/findings/.
#
#   run.sh SOURCE_DIR FOLDER SECONDS [LIBFUZZER OPTIONS...]
set -euo pipefail
src=$(cd "${1:?usage: run.sh SOURCE_DIR FOLDER SECONDS}" && pwd)
dir=${2:?usage: run.sh SOURCE_DIR FOLDER SECONDS}
seconds=${3:?usage: run.sh SOURCE_DIR FOLDER SECONDS}
shift 3
command -v clang++ >/dev/null || { echo "FAIL: clang++ is missing (Debian packages clang, libclang-rt-14-dev)"; exit 1; }
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$src/tests/fuzz" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j 4 >/dev/null
rm -rf "$dir/seeds"
mkdir -p "$dir/seeds" "$dir/corpus" "$dir/findings"
"$dir/dib_seeds" "$dir/seeds"
# New inputs go into the corpus (the first folder); seeds are read only.
"$dir/dib_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$dir/findings/" "$@" "$dir/corpus" "$dir/seeds" 2>"$dir/fuzz.log" || {
  tail -n 60 "$dir/fuzz.log"
  echo "FAIL: the fuzz target found something; the input is in $dir/findings/"
  exit 1
}
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$dir/fuzz.log" || true
echo "corpus: $(find "$dir/corpus" -type f | wc -l) inputs"
echo "PASS"
