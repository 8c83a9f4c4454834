#!/usr/bin/env bash
# Feeds damaged copies of a few small encoded videos (with sound, alpha and gray) through every
# vexa command that reads them: bit flips, byte runs, cuts at every frame boundary, header
# fields set to 0, 0xFFFFFFFF and huge values, index entries swapped or pointing past the end,
# track-table and sound-count changes. Each command runs under a time limit and fails the script
# on a crash, a hang or a sanitizer report; a decode that exits 0 must give what the undamaged
# file gives, and one that reports damage must give it for the frames before the first one it
# names. Frame data can change undetected (the format has no checksum): such variants are
# counted, not failed, and so are header values that make another valid video (rates, flags,
# track identifiers and formats).
#
# Usage: tests/damaged_files.sh [VEXA]  (default: the ASan build's, else the Release build's)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vexa=${1:-}
if [ -z "$vexa" ]; then
  for candidate in "$root/build/asan/src/vexa" "$root/build/release/src/vexa"; do
    [ -x "$candidate" ] && { vexa=$candidate; break; }
  done
fi
[ -x "$vexa" ] || { echo "damaged_files: no vexa binary (build release or asan first)" >&2; exit 2; }
export VEXA_PLATFORM=sim
export ASAN_OPTIONS=detect_leaks=1:exitcode=99 UBSAN_OPTIONS=halt_on_error=1:exitcode=98
limit=${DAMAGE_TIME_LIMIT:-20}
work=$(mktemp -d)
[ -n "${DAMAGE_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
seeds="$root/fuzz/seeds/decode_fuzz"

word() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
put_word() {  # file offset value
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) \
    $(($3 >> 16 & 255)) $(($3 >> 24 & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
put_byte() { printf "$(printf '\\x%02x' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# Variant files: NAME.vxa with NAME.kind holding its class: "must" (damage that must be found or
# leave the pictures whole), "data" (frame data: may pass undetected), "value" (another valid
# video may result).
variant=0
new_variant() {  # base kind: copies base into a new variant, whose file is then $f
  variant=$((variant + 1))
  local path="$work/v$variant"
  cp "$1" "$path.vxa"
  echo "$2" >"$path.kind"
  echo "$1" >"$path.base"
  f=$path.vxa
}

for base in "$seeds"/*.vxa; do
  name=$(basename "$base" .vxa)
  size=$(stat -c %s "$base")
  frames=$(word "$base" 8)
  tracks=$(word "$base" 40)
  index=$((44 + 12 * tracks))
  offset() { echo $(($(word "$base" $((index + 4 * $1))) & ~1)); }

  # Cuts at every frame boundary, inside frames, and inside the header, tables and index.
  for ((i = 1; i < frames; ++i)); do
    new_variant "$base" must; truncate -s "$(offset "$i")" "$f"
    new_variant "$base" must; truncate -s $(($(offset "$i") + 5)) "$f"
  done
  for cut in 20 $((index + 2)) $((size - 1)); do new_variant "$base" must; truncate -s "$cut" "$f"; done

  # Header fields.
  for field in 0 4 8 12 16 20 24 28 32 36 40; do
    kind=must
    case $field in 28 | 32 | 36) kind=value ;; esac
    for value in 0 4294967295 1073741824; do
      new_variant "$base" $kind; put_word "$f" "$field" "$value"
    done
  done

  # Index entries swapped, past the end, and key-frame bits changed.
  for ((i = 1; i < frames - 1; ++i)); do
    new_variant "$base" must
    a=$(word "$base" $((index + 4 * i))); b=$(word "$base" $((index + 4 * (i + 1))))
    put_word "$f" $((index + 4 * i)) "$b"; put_word "$f" $((index + 4 * (i + 1))) "$a"
  done
  for i in 1 $((frames - 1)) "$frames"; do
    new_variant "$base" must; put_word "$f" $((index + 4 * i)) $((size + 2))
  done
  new_variant "$base" value; put_word "$f" "$index" $(($(word "$base" "$index") ^ 1))

  # Track tables and the sound count of a frame's packet.
  for ((t = 0; t < tracks; ++t)); do
    format=$(word "$base" $((44 + 4 * tracks + 4 * t)))
    for value in 0 4294967295; do
      new_variant "$base" value; put_word "$f" $((44 + 4 * t)) "$value"
    done
    for value in 0 $((format & ~65535)) $((format & 0x6FFFFFFF)) 4294967295; do
      new_variant "$base" value; put_word "$f" $((44 + 4 * tracks + 4 * t)) "$value"
    done
    new_variant "$base" value; put_word "$f" $((44 + 8 * tracks + 4 * t)) 77
  done
  if ((tracks > 0)); then
    for value in 0 4294967295 1; do
      new_variant "$base" must; put_word "$f" $(($(offset 2) + 4)) "$value"
    done
  fi

  # Bit flips and byte runs in the frame data, at places fixed by the seed.
  first=$(offset 0)
  RANDOM=7
  for ((k = 0; k < 16; ++k)); do
    at=$((first + (RANDOM * 32768 + RANDOM) % (size - first)))
    old=$(od -An -tu1 -j "$at" -N1 "$base" | tr -d ' ')
    new_variant "$base" data; put_byte "$f" "$at" $((old ^ (1 << (RANDOM % 8))))
  done
  for fill in 0 255 90; do
    for ((k = 0; k < 3; ++k)); do
      at=$((first + (RANDOM * 32768 + RANDOM) % (size - first)))
      new_variant "$base" data
      run=$((size - at < 12 ? size - at : 12))
      head -c "$run" /dev/zero | tr '\0' "\\$(printf '%03o' "$fill")" |
        dd of="$f" bs=1 seek="$at" conv=notrunc status=none
    done
  done
done

# What each undamaged file gives.
for base in "$seeds"/*.vxa; do
  name=$(basename "$base" .vxa)
  sound=(); (($(word "$base" 40) > 0)) && sound=(--wav "$work/$name.clean.wav")
  "$vexa" decode "$base" --y4m "$work/$name.clean.y4m" "${sound[@]}" 2>/dev/null
  "$vexa" decode "$base" --pixels 3 -o "$work/$name.clean.raw" 2>/dev/null
done

# Runs one command on a variant; prints nothing when it ended as a command may, else the
# failure. Its exit code is left in $path.code.
run_one() {  # path arguments...
  local path=$1 code
  shift
  set +e
  timeout "$limit" "$vexa" "$@" >"$path.out" 2>"$path.err"
  code=$?
  set -e
  echo "$code" >"$path.code"
  if ((code == 124)); then
    echo "FAIL ${path##*/} $*: no end within ${limit}s"
  elif ((code >= 98)) || grep -qE 'runtime error|Sanitizer' "$path.err"; then
    echo "FAIL ${path##*/} $*: sanitizer report: $(head -3 "$path.err" | tr '\n' ' ')"
  elif ((code != 0 && code != 1 && code != 3)); then
    echo "FAIL ${path##*/} $*: exit code $code: $(head -2 "$path.err" | tr '\n' ' ')"
  fi
}

# Compares a decode's output with the undamaged file's: whole on exit 0, up to the first frame
# it names on exit 3 (frame-sized outputs only). Prints the failure or "undetected".
compare() {  # path kind code output reference frameBytes headerBytes
  local path=$1 kind=$2 code=$3 output=$4 reference=$5 frameBytes=$6 header=$7
  [ "$kind" = value ] && return
  if ((code == 0)) && ! cmp -s "$output" "$reference"; then
    if [ "$kind" = data ]; then echo "undetected-${output##*.}"; else
      echo "FAIL ${path##*/}: exit 0 with ${output##*.} output unlike the undamaged file's"
    fi
  elif ((code == 3)) && ((frameBytes > 0)); then
    local first
    first=$(grep -oE 'frame [0-9]+' "$path.err" | head -1 | tr -dc '0-9')
    [ -n "$first" ] || { echo "FAIL ${path##*/}: exit 3 without a frame named"; return; }
    if ! cmp -s -n $((header + (first - 1) * frameBytes)) "$output" "$reference"; then
      echo "FAIL ${path##*/}: ${output##*.} frames before frame $first unlike the undamaged ones"
    fi
  fi
}

# One variant through every command. Prints "ok DECODE-EXIT-CODE [undetected]" or FAIL lines.
check() {
  local file=$1 path=${1%.vxa} kind base name frames failed=""
  kind=$(cat "$path.kind")
  base=$(cat "$path.base")
  name=$(basename "$base" .vxa)
  frames=$(word "$base" 8)
  local sound=()
  (($(word "$base" 40) > 0)) && sound=(--wav "$path.wav")
  failed+=$(run_one "$path" info "$file")
  failed+=$(run_one "$path" decode "$file" --y4m "$path.y4m" "${sound[@]}")
  local decoded
  decoded=$(cat "$path.code")
  local y4m=$work/$name.clean.y4m verdicts=""
  local header
  header=$(head -1 "$y4m" | wc -c)
  verdicts+=$(compare "$path" "$kind" "$decoded" "$path.y4m" "$y4m" \
    $((($(stat -c %s "$y4m") - header) / frames)) "$header")
  ((${#sound[@]} > 0)) && verdicts+=$(compare "$path" "$kind" "$decoded" "$path.wav" \
    "$work/$name.clean.wav" 0 0)
  failed+=$(run_one "$path" decode "$file" --pixels 3 -o "$path.raw")
  local raw=$work/$name.clean.raw
  verdicts+=$(compare "$path" "$kind" "$(cat "$path.code")" "$path.raw" "$raw" \
    $(($(stat -c %s "$raw") / frames)) 0)
  failed+=$(run_one "$path" run "$file" --fast)
  failed+=$(grep -o 'FAIL.*' <<<"$verdicts" || true)
  rm -f "$path".y4m "$path".wav "$path".raw
  if [ -n "$failed" ]; then
    echo "$failed"
  else
    echo "ok $decoded $(grep -o 'undetected-[a-z0-9]*' <<<"$verdicts" | sort -u | tr '\n' ' ')"
  fi
}
export -f check run_one compare word
export vexa limit work

printf "%s\n" "$work"/v*.vxa | xargs -P "$(nproc)" -I{} bash -c 'check "$1"' _ {} >"$work/results"

total=$(grep -c . "$work/results" || true)
fails=$(grep -c '^FAIL' "$work/results" || true)
refused=$(grep -c '^ok 1' "$work/results" || true)
reported=$(grep -c '^ok 3' "$work/results" || true)
clean=$(grep -c '^ok 0' "$work/results" || true)
undetected=$(grep -c 'undetected' "$work/results" || true)
pictures=$(grep -cE 'undetected-(y4m|raw)' "$work/results" || true)
sound=$(grep -c 'undetected-wav' "$work/results" || true)
echo "damaged files: $variant variants: $refused refused at open, $reported played with damage" \
  "reported, $clean played clean ($undetected of them unlike the undamaged file: $pictures in" \
  "the pictures, $sound in the sound)"
if ((fails > 0 || total != variant)); then
  grep '^FAIL' "$work/results" | head -20
  echo "damaged files: $fails variants failed"
  exit 1
fi
