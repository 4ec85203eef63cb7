#!/usr/bin/env bash
# Decoding the formats read by other means than the picture libraries, each
# against the program made for it, in one hyperfine run per format, pinned to
# two cores (taskset -c 0,1):
#
#   PSD   `orvctl decode` of each file  against  `convert FILE[0] ppm:-` (ImageMagick)
#   ICO   `orvctl decode` of each file  against  `convert FILE[0] ppm:-` of the same (largest) entry
#   EPS   `orvctl decode` of the file   against  `gs` alone with the same settings
#
# Goals: PSD and ICO at most 1.2 x ImageMagick, EPS at most 1.2 x Ghostscript.
# Both sides start one process per file, so their start-up is counted alike.
#
#   bench/formats_vs_peers.sh           # 10 runs
#   RUNS=5 bench/formats_vs_peers.sh
#
# The files are generated once (ImageMagick, from the camera pictures of the
# corpus) into $ORV_BENCH_CACHE/formats, else ~/.cache/orv-system/bench/formats:
# four 12-megapixel Photoshop documents (8-bit RGB PackBits, 16-bit RGB,
# CMYK, 8-bit with alpha), 40 icons of 256, 48, 32 and 16 pixels (32 bits),
# and an EPS of 2400 x 1800 points with 20000 filled shapes.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ORV_BUILD_DIR:-$ROOT/build}"
ORVCTL="$BUILD/bin/orvctl"
RUNS="${RUNS:-10}"
CACHE="${ORV_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orv-system/bench}/formats"
CORPUS="${ORV_CORPUS:-$ROOT/tests/data}/camera-jpeg"
PIN=(taskset -c 0,1)

for tool in hyperfine convert gs taskset python3; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing" >&2; exit 2; }
done
if [ ! -x "$ORVCTL" ]; then
  [ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" --target orvctl
fi

mkdir -p "$CACHE"
src="$(ls -S "$CORPUS"/*.jpg | head -n 1)"
make_psd() { # name, convert options
  local out="$CACHE/$1.psd"
  shift
  [ -s "$out" ] || { echo "generating $out"; convert "$src" -resize '4000x3000!' "$@" "$out"; }
}
make_psd rgb8 -depth 8
make_psd rgb16 -depth 16
make_psd cmyk8 -depth 8 -colorspace cmyk
make_psd rgba8 -depth 8 -alpha set -channel A -fx "0.5+0.5*i/w" +channel
psds=("$CACHE"/rgb8.psd "$CACHE"/rgb16.psd "$CACHE"/cmyk8.psd "$CACHE"/rgba8.psd)

icos=()
for i in $(seq 1 40); do
  out="$CACHE/icon$i.ico"
  icos+=("$out")
  [ -s "$out" ] && continue
  convert "$src" -resize '256x256!' -alpha set -channel A -fx "(i+j+$i)%256/255" +channel \
    -define icon:auto-resize=256,48,32,16 "$out"
done

eps="$CACHE/drawing.eps"
if [ ! -s "$eps" ]; then
  echo "generating $eps"
  python3 - "$eps" <<'PY'
import random, sys
random.seed(7)
with open(sys.argv[1], "w") as f:
    f.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 2400 1800\n%%EndComments\n")
    for _ in range(20000):
        x, y = random.uniform(0, 2400), random.uniform(0, 1800)
        f.write("%.3f %.3f %.3f setrgbcolor newpath %.1f %.1f moveto %.1f %.1f %.1f %.1f %.1f %.1f curveto closepath fill\n" % (
            random.random(), random.random(), random.random(), x, y, x + random.uniform(-80, 80), y + random.uniform(-80, 80),
            x + random.uniform(-80, 80), y + random.uniform(-80, 80), x + random.uniform(-40, 40), y + random.uniform(-40, 40)))
    f.write("showpage\n%%EOF\n")
PY
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export ORV_HOME="$home"
gs_alone="gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=ppmraw -sOutputFile=/dev/null $eps"

# name | peer command | orvctl command | files
run() {
  local name="$1" peer="$2" ours="$3" n="$4"
  "${PIN[@]}" hyperfine --warmup 1 --runs "$RUNS" --export-csv "$home/$name.csv" \
    -n peer "$peer" -n orvctl "$ours" >/dev/null
  awk -F, -v name="$name" -v n="$n" 'NR > 1 { mean[$1] = $2; cpu[$1] = $5 + $6 }
    END {
      printf "%-4s %3d file(s): peer %8.1f ms/file, orvctl %8.1f ms/file, ratio %.3f (CPU %.3f; goal <= 1.2)\n",
             name, n, mean["peer"] * 1000 / n, mean["orvctl"] * 1000 / n, mean["orvctl"] / mean["peer"],
             cpu["orvctl"] / cpu["peer"]
    }' "$home/$name.csv"
}
run PSD "for f in ${psds[*]}; do convert \"\$f[0]\" ppm:- >/dev/null; done" \
  "for f in ${psds[*]}; do $ORVCTL decode \$f; done" "${#psds[@]}"
run ICO "for f in ${icos[*]}; do convert \"\$f[0]\" ppm:- >/dev/null; done" \
  "for f in ${icos[*]}; do $ORVCTL decode \$f; done" "${#icos[@]}"
run EPS "$gs_alone" "$ORVCTL decode $eps" 1
if [ -s "$home/orverror.log" ]; then
  echo "decode failures:" >&2
  cat "$home/orverror.log" >&2
  exit 1
fi
