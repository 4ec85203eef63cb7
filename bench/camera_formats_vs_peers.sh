#!/usr/bin/env bash
# Phone and camera formats against the programs made for them, each row in
# one hyperfine run, pinned to two cores (taskset -c $CORES, 0,1 unless set);
# both sides start one process per file, so their start-up counts alike:
#
#   HEIC     `orvctl decode` of a 12-megapixel HEIC  against  `heif-convert FILE OUT.y4m`
#            (libheif's decoder writing raw YUV, the cheapest output it has)
#   PREVIEW  `orvctl decode --raw-preview-jpeg` of a 24-megapixel DNG: our preview
#            step as `simple_dcraw -e` is measured, from the file to the bytes of
#            its embedded 4000 x 3000 JPEG preview (orv-rawdecode given the open
#            file, the JPEG back through its pipe)  against  `simple_dcraw -e`
#            (LibRaw's dcraw emulation extracting the preview; dcraw itself is
#            not among the packages). One file: orvctl's own start counts
#            (START gives it alone).
#   PREVIEWx20  the same for the file given 20 times, against 20 runs of
#            `simple_dcraw -e` from one shell: the step per file as an import
#            meets it, in one process that is already running
#   PREVIEW+JPEGx20  `orvctl decode --raw-preview` of the 20: the same and the
#            JPEG decoded at the size the import takes it (beside PREVIEWx20:
#            the decode's share)
#   EXTRACT  orv-rawdecode alone extracting that preview (the file as its
#            standard input)  against  `simple_dcraw -e`
#   RAW      `orvctl decode` of the same DNG (developed by orv-rawdecode)  against
#            `dcraw_emu -w -o 1` of it to /dev/null
#   START    `orvctl decode` of no file  against  `simple_dcraw -e` (no goal)
#
# Goals: HEIC at most 1.2 x heif-convert, PREVIEW (per file: PREVIEWx20) at
# most 1.5 x the extraction, RAW at most 1.2 x dcraw_emu.
#
#   bench/camera_formats_vs_peers.sh           # 10 runs
#   RUNS=5 CORES=11,12 bench/camera_formats_vs_peers.sh
#   BEFORE=/path/to/other/build bench/camera_formats_vs_peers.sh
#
# With BEFORE (the build folder of another version, its bin/orvctl and
# bin/orv-rawdecode) every row also runs that version's command in the same
# hyperfine run (PREVIEW+JPEGx20 as its `--raw-preview`; the PREVIEW rows have
# no counterpart there).
#
# The files are generated once into $ORV_BENCH_CACHE/camera, else
# ~/.cache/orv-system/bench/camera, from the largest camera picture of the
# corpus (ImageMagick), the DNG by tests/data/pictures/make_dng.py's writer:
# 6000 x 4000 RGGB samples of 16 bits, uncompressed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ORV_BUILD_DIR:-$ROOT/build}"
ORVCTL="$BUILD/bin/orvctl"
RUNS="${RUNS:-10}"
CACHE="${ORV_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orv-system/bench}/camera"
CORPUS="${ORV_CORPUS:-$ROOT/tests/data}/camera-jpeg"
PIN=(taskset -c "${CORES:-0,1}")
BEFORE="${BEFORE:-}"

for tool in hyperfine convert cjpeg heif-enc heif-convert simple_dcraw dcraw_emu taskset python3; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing" >&2; exit 2; }
done
if [ ! -x "$ORVCTL" ] || [ ! -x "$BUILD/bin/orv-rawdecode" ]; then
  [ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" --target orvctl orv-rawdecode
fi

mkdir -p "$CACHE"
src="$(ls -S "$CORPUS"/*.jpg | head -n 1)"
base="$CACHE/base.png"
[ -s "$base" ] || { echo "generating $base"; convert "$src" -resize '4000x3000!' PNG24:"$base"; }
heic="$CACHE/photo.heic"
[ -s "$heic" ] || { echo "generating $heic"; heif-enc -q 80 "$base" -o "$heic" >/dev/null; }
dng="$CACHE/camera.dng"
if [ ! -s "$dng" ]; then
  echo "generating $dng"
  convert "$base" ppm:- | cjpeg -quality 90 > "$CACHE/preview.jpg"
  python3 - "$ROOT/tests/data/pictures" "$CACHE/preview.jpg" "$dng" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import make_dng
W, H = 6000, 4000
make_dng.W, make_dng.H = W, H
# The bands of the test files, row by row: a row of the CFA is one of four.
rows = {}
def row(y):
    key = (y % 2, y >= H * 3 // 4)
    if key not in rows:
        out = bytearray()
        for x in range(W):
            r, g, b = make_dng.linear_rgb(x, y)
            out += struct.pack("<H", round((r, g, g, b)[(y % 2) * 2 + x % 2] * make_dng.WHITE))
        rows[key] = bytes(out)
    return rows[key]
data = b"".join(row(y) for y in range(H))
with open(sys.argv[2], "rb") as f:
    jpeg = f.read()
with open(sys.argv[3], "wb") as f:
    f.write(make_dng.dng(W, H, data, preview=(4000, 3000, jpeg)))
PY
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export ORV_HOME="$home"
out="$home/out"
mkdir -p "$out"

# name | goal | peer command | orvctl command [| the other version's command]
run() {
  local name="$1" goal="$2" peer="$3" ours="$4" before="${5:-}"
  local commands=(-n peer "$peer" -n orvctl "$ours")
  [ -n "$before" ] && commands+=(-n before "$before")
  "${PIN[@]}" hyperfine -N --warmup 1 --runs "$RUNS" --export-csv "$home/$name.csv" "${commands[@]}" >/dev/null
  awk -F, -v name="$name" -v goal="$goal" 'NR > 1 { mean[$1] = $2; cpu[$1] = $5 + $6 }
    END {
      printf "%-16s peer %8.1f ms, orvctl %8.1f ms, ratio %.3f (CPU %.3f; goal <= %s)",
             name, mean["peer"] * 1000, mean["orvctl"] * 1000, mean["orvctl"] / mean["peer"],
             cpu["orvctl"] / cpu["peer"], goal
      if ("before" in mean)
        printf "; before %8.1f ms, ratio %.3f (CPU %.3f)", mean["before"] * 1000, mean["before"] / mean["peer"],
               cpu["before"] / cpu["peer"]
      printf "\n"
    }' "$home/$name.csv"
}
before() { if [ -n "$BEFORE" ]; then echo "$BEFORE/bin/orvctl $*"; fi; }
echo "load: $(uptime)"
cp "$dng" "$out/camera.dng"
run HEIC 1.2 "heif-convert $heic $out/photo.y4m" "$ORVCTL decode $heic" "$(before decode "$heic")"
run PREVIEW 1.5 "simple_dcraw -e $out/camera.dng" "$ORVCTL decode --raw-preview-jpeg $dng"
twenty="$(for i in $(seq 20); do printf '%s ' "$dng"; done)"
printf 'for i in $(seq 20); do simple_dcraw -e %s; done\n' "$out/camera.dng" > "$home/peer20.sh"
run PREVIEWx20 1.5 "sh $home/peer20.sh" "$ORVCTL decode --raw-preview-jpeg $twenty"
run PREVIEW+JPEGx20 - "sh $home/peer20.sh" "$ORVCTL decode --raw-preview $twenty" \
  "$(before decode --raw-preview "$twenty")"
run EXTRACT 1.5 "simple_dcraw -e $out/camera.dng" "sh -c '$BUILD/bin/orv-rawdecode preview 565 < $dng > /dev/null'"
run RAW 1.2 "sh -c 'dcraw_emu -w -o 1 -Z - $dng > /dev/null'" "$ORVCTL decode $dng" "$(before decode "$dng")"
run START - "simple_dcraw -e $out/camera.dng" "$ORVCTL decode"
if [ -s "$home/orverror.log" ]; then
  echo "decode failures:" >&2
  cat "$home/orverror.log" >&2
  exit 1
fi
