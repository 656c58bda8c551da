#!/usr/bin/env bash
# The font's text art is checked by the compiler: the real source compiles, and
# each kind of malformed glyph (a short, long or stray-character row, a missing
# or extra row, a missing or extra glyph) makes it fail.
# Usage: font_art.sh CXX SOURCE_DIR
set -uo pipefail
cxx="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools"
cp "$src/tools/font8x14.h" "$work/tools/"

compiles() { "$cxx" -std=c++20 -fsyntax-only -I "$work" "$work/tools/font8x14.cpp" 2>/dev/null; }

failed=0
cp "$src/tools/font8x14.cpp" "$work/tools/"
if compiles; then
  echo "ok: the font source compiles"
else
  echo "FAIL: the font source does not compile"
  failed=1
fi

# Each case: a name and a sed program applied to the source around glyph 'A'
# (the row after its comment line) or the last glyph.
cases=(
  "short row|/0x41 A\$/{n;s/\"........\"/\".......\"/}"
  "long row|/0x41 A\$/{n;s/\"........\"/\".........\"/}"
  "stray character|/0x41 A\$/{n;s/\"........\"/\"...x....\"/}"
  "missing row|/0x41 A\$/{n;d}"
  "extra row|/0x41 A\$/a\\        \"........\","
  "missing glyph|/0x7F /,/}},/d"
  "extra glyph|/0x7F /,/}},/{p}"
)
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  program="${entry#*|}"
  sed -e "$program" "$src/tools/font8x14.cpp" > "$work/tools/font8x14.cpp"
  if cmp -s "$src/tools/font8x14.cpp" "$work/tools/font8x14.cpp"; then
    echo "FAIL: $name: the change did not apply to the source"
    failed=1
  elif compiles; then
    echo "FAIL: $name: compiles"
    failed=1
  else
    echo "ok: $name fails to compile"
  fi
done
exit $failed
