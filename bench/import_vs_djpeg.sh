#!/usr/bin/env bash
# Importing a folder of 12-megapixel camera-like JPEGs: `orvctl import` into a
# fresh embedded archive (decoding, preview and thumbnail, EXIF walk, texture
# vector, every row written and committed; the next files are prepared by a
# worker per core given while the current one is written) against `djpeg`
# decode-only of the same files in the same hyperfine run: one djpeg process
# after the other, and two djpeg processes side by side, each on half of the
# files (the import's peer on two cores). Both commands are pinned to the
# same cores (CORES, default 0,1). Prints pictures per second and the ratios
# import / decode.
#
#   bench/import_vs_djpeg.sh                 # 8 files, 3 runs, pictures stored in the archive
#   FILES=40 RUNS=5 bench/import_vs_djpeg.sh # the figures of bench/README.md
#   LINK=1 bench/import_vs_djpeg.sh          # store references only (--link)
#   ARCHIVE_DIR=/dev/shm bench/import_vs_djpeg.sh   # archive on a RAM disk: no synchronous disk writes
#   CORES=3,4 FILES=4 RUNS=5 ORV_BUILD_DIR=build-x bench/import_vs_djpeg.sh
#   BEFORE=/tmp/orvctl.old bench/import_vs_djpeg.sh  # also that build's import, in the same run
#
# The pictures are the ones decode_vs_djpeg.sh generates (ImageMagick: camera
# pictures of the corpus, EXIF kept, enlarged to 4000 x 3000 with grain,
# quality 90, 4:2:0), cached in $ORV_BENCH_CACHE, else ~/.cache/orv-system/bench.
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
RUNS="${RUNS:-3}"
LINK="${LINK:-0}"
CORES="${CORES:-0,1}"
command -v taskset >/dev/null || { echo "$(basename "$0"): taskset is missing" >&2; exit 2; }
pin="taskset -c $CORES"

work="$(mktemp -d "${ARCHIVE_DIR:-${TMPDIR:-/tmp}}/orv-import-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pics" "$work/home"
for i in $(seq 1 "$FILES"); do ln -s "$CACHE/pic$i.jpg" "$work/pics/pic$i.jpg"; done
files="$(ls "$work"/pics/*.jpg | tr '\n' ' ')"
# The two halves for the two djpeg processes: every other file.
odd="$(ls "$work"/pics/*.jpg | awk 'NR % 2 == 1' | tr '\n' ' ')"
even="$(ls "$work"/pics/*.jpg | awk 'NR % 2 == 0' | tr '\n' ' ')"
linkflag=""
[ "$LINK" = 1 ] && linkflag="--link"

# The machine's load goes with the figures: on a busy machine the two
# threads of the import compete with other work, djpeg's one thread less so.
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

# Every import run starts from a fresh, empty archive with one category.
prepare="rm -f $work/home/a.fdb $work/home/orverror.log && ORV_HOME=$work/home $ORVCTL create-archive $work/home/a.fdb >/dev/null && ORV_HOME=$work/home $ORVCTL category add Bench >/dev/null"
hyperfine --warmup 1 --runs "$RUNS" --export-csv "$work/result.csv" \
  -n djpeg "$pin sh -c 'for f in $files; do djpeg -outfile /dev/null \$f; done'" \
  -n "2 x djpeg" "$pin sh -c '(for f in $odd; do djpeg -outfile /dev/null \$f; done) & \
                              (for f in $even; do djpeg -outfile /dev/null \$f; done); wait'" \
  --prepare "$prepare" \
  -n "orvctl import" "ORV_HOME=$work/home $pin $ORVCTL import $work/pics --category 1 $linkflag 2>/dev/null" \
  ${BEFORE:+-n "orvctl import (before)" "ORV_HOME=$work/home $pin $BEFORE import $work/pics --category 1 $linkflag 2>/dev/null"}

# The start of orvctl alone (connecting the archive), to tell it from the per-picture cost.
hyperfine --warmup 1 --runs "$RUNS" --export-csv "$work/start.csv" \
  -n "orvctl check" "ORV_HOME=$work/home $pin $ORVCTL check >/dev/null"

# CSV columns: command, mean, stddev, median, user, system, min, max (seconds).
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
awk -F, -v n="$FILES" -v cores="$CORES" -v lb="$load_before" -v la="$load_after" -v kind="$([ "$LINK" = 1 ] && echo references || echo 'pictures stored')" '
  FNR == 1 { next }
  { mean[$1] = $2; cpu[$1] = $5 + $6 }
  END {
    d = mean["djpeg"]; d2 = mean["2 x djpeg"]; o = mean["orvctl import"]; s = mean["orvctl check"];
    printf "\n%d files of 12 MP (%s) on cores %s: djpeg %.2f pictures/s, 2 x djpeg %.2f pictures/s, orvctl import %.2f pictures/s\n",
           n, kind, cores, n / d, n / d2, n / o
    printf "ratio import / 2 x djpeg: %.2f wall (goal <= 1.2); without the start of orvctl (%.0f ms): %.2f\n",
           o / d2, s * 1000, (o - s) / d2
    printf "ratio import / one djpeg: %.2f wall\n", o / d
    printf "CPU time (user + system): djpeg %.0f ms/picture, orvctl import %.0f ms/picture, ratio %.2f\n",
           cpu["djpeg"] * 1000 / n, cpu["orvctl import"] * 1000 / n, cpu["orvctl import"] / cpu["djpeg"]
    if ("orvctl import (before)" in mean) {
      b = mean["orvctl import (before)"]
      printf "before: orvctl import %.2f pictures/s, ratio import / 2 x djpeg %.2f wall, CPU %.0f ms/picture\n",
             n / b, b / d2, cpu["orvctl import (before)"] * 1000 / n
    }
    printf "load average (1, 5, 15 min) before: %s, after: %s\n", lb, la
  }' "$work/result.csv" "$work/start.csv"
if [ -s "$work/home/orverror.log" ]; then
  echo "import failures:" >&2
  cat "$work/home/orverror.log" >&2
  exit 1
fi
