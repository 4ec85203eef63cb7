#!/usr/bin/env bash
# Decoding a folder of 12-megapixel JPEGs: `orvctl decode` (the container's
# JPEG decoder, every file into a 24-bit picture) against `djpeg` of the same
# files in the same hyperfine run. Prints both times and the ratio (goal: at
# most 1.1 x djpeg).
#
#   bench/decode_vs_djpeg.sh            # 8 files, 10 runs
#   FILES=4 RUNS=5 bench/decode_vs_djpeg.sh
#
# The pictures are generated once (ImageMagick: camera pictures of the corpus
# enlarged to 4000 x 3000 with grain, quality 90, 4:2:0) into a cache folder
# outside the repository: $ORV_BENCH_CACHE, else ~/.cache/orv-system/bench.
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
RUNS="${RUNS:-10}"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
list="${files[*]}"
ORV_HOME="$home" hyperfine --warmup 1 --runs "$RUNS" --export-csv "$home/result.csv" \
  -n djpeg "for f in $list; do djpeg -outfile /dev/null \$f; done" \
  -n "orvctl decode" "ORV_HOME=$home $ORVCTL decode $list"

# CSV columns: command, mean, stddev, median, user, system, min, max (seconds).
# The CPU figures (user + system) are the steadier ones on a busy machine.
awk -F, -v n="$FILES" 'NR > 1 { mean[$1] = $2; cpu[$1] = $5 + $6 }
  END {
    d = mean["djpeg"]; o = mean["orvctl decode"];
    printf "\n%d files of 12 MP: djpeg %.1f ms/file, orvctl decode %.1f ms/file, ratio %.3f (goal <= 1.1)\n",
           n, d * 1000 / n, o * 1000 / n, o / d
    printf "CPU time (user + system): djpeg %.1f ms/file, orvctl decode %.1f ms/file, ratio %.3f\n",
           cpu["djpeg"] * 1000 / n, cpu["orvctl decode"] * 1000 / n, cpu["orvctl decode"] / cpu["djpeg"]
  }' "$home/result.csv"
if [ -s "$home/orverror.log" ]; then
  echo "decode failures:" >&2
  cat "$home/orverror.log" >&2
  exit 1
fi
