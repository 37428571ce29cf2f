#!/usr/bin/env bash
# fxtconv beside tr on the same 100 MB, whole processes, with hyperfine:
#   bench/fxtconv/compare.sh [path/to/fxtconv] [runs] [path/to/pipe_floor]
# decode and encode are set against `tr a-z n-za-m` (one table lookup a byte, the cheapest
# whole-file filter there is), and decode through a pipe against decode from the file.
# Every command writes to /dev/null, so the figures are the reading and the conversion.
set -euo pipefail

fxtconv=${1:-build/programs/fxtconv/fxtconv}
runs=${2:-10}
floor=${3:-$(dirname "$fxtconv")/../../bench/fxtconv/pipe_floor}
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
[ -x "$fxtconv" ] || { echo "no fxtconv at $fxtconv" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text=$work/big.txt
fxt=$work/big.fxt

# 100 MB of labelled entries ending in CR LF, with a few high characters.
python3 - "$text" <<'PY'
import random, sys
random.seed(1)
letters = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789" * 20 + "\xe9\xfc"
out, size, i = [], 0, 0
while size < 100_000_000:
    line = "[%04d]" % (i % 10000) + "".join(random.choices(letters, k=random.randint(10, 80))) + "\r\n"
    out.append(line)
    size += len(line)
    i += 1
open(sys.argv[1], "wb").write("".join(out).encode("latin-1"))
PY
"$fxtconv" encode "$text" -o "$fxt"
ls -l "$text" "$fxt" | awk '{print $5, $9}'

hyperfine --warmup 1 --runs "$runs" \
  --command-name "tr on the FXT file" "tr a-z n-za-m < $fxt > /dev/null" \
  --command-name "decode" "$fxtconv decode $fxt > /dev/null"

hyperfine --warmup 1 --runs "$runs" \
  --command-name "tr on the text" "tr a-z n-za-m < $text > /dev/null" \
  --command-name "encode" "$fxtconv encode $text > /dev/null"

hyperfine --warmup 1 --runs "$runs" \
  --command-name "decode from the file" "$fxtconv decode $fxt > /dev/null" \
  --command-name "decode through a pipe" "cat $fxt | $fxtconv decode > /dev/null" \
  --command-name "encode through a pipe" "cat $text | $fxtconv encode > /dev/null" \
  --command-name "info" "$fxtconv info $fxt > /dev/null"

# What a pipe costs any reader: cat reads the file and copies it into the pipe, the reader
# copies it out, and the two processes share the machine. tr and cat itself, from the file
# and through a pipe, show that cost without fxtconv.
# The floor of any reader of the pipe: pipe_floor reads it as fxtconv does and drops the bytes.
if [ -x "$floor" ]; then
  hyperfine --warmup 1 --runs "$runs" \
    --command-name "decode from the file" "$fxtconv decode $fxt > /dev/null" \
    --command-name "decode through a pipe" "cat $fxt | $fxtconv decode > /dev/null" \
    --command-name "only reading the pipe" "cat $fxt | $floor"
fi

hyperfine --warmup 1 --runs "$runs" \
  --command-name "tr from the file" "tr a-z n-za-m < $fxt > /dev/null" \
  --command-name "tr through a pipe" "cat $fxt | tr a-z n-za-m > /dev/null" \
  --command-name "cat from the file" "cat $fxt > /dev/null" \
  --command-name "cat through a pipe" "cat $fxt | cat > /dev/null"

# Processor time rather than elapsed time: fxtconv's own share of the pipe, and cat's.
if command -v perf >/dev/null && perf stat -e task-clock true 2>/dev/null; then
  for cmd in "$fxtconv decode $fxt > /dev/null" "cat $fxt | $fxtconv decode > /dev/null" \
             "cat $fxt > /dev/null"; do
    printf '%s: ' "$cmd"
    perf stat -r "$runs" -e task-clock -x, bash -c "$cmd" 2>&1 >/dev/null | cut -d, -f1 |
      awk '{printf "%.1f ms of processor time\n", $1}'
  done
fi

# Peak memory of each command on the 100 MB, as GNU time (the Debian package "time") reports it.
if [ -x /usr/bin/time ]; then
  for cmd in "decode $fxt" "encode $text" "info $fxt"; do
    /usr/bin/time -f "${cmd%% *}: peak RSS %M KiB" "$fxtconv" $cmd > /dev/null
  done
fi
