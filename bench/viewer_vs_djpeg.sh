#!/usr/bin/env bash
# Stepping through a folder of 12-megapixel JPEGs in the viewer under Xvfb
# (1920 x 1080): the time from each key press to the new picture painted,
# printed per picture by bench_viewer, beside the time djpeg takes to decode
# the same file. Also the fitted drawing of one picture and one transition
# frame at 1920 x 1080 with its painting.
#
#   bench/viewer_vs_djpeg.sh           # 40 files
#   FILES=10 bench/viewer_vs_djpeg.sh
#   ORV_BENCH_ARCHIVE=1 bench/viewer_vs_djpeg.sh   # the files as archive pictures
#
# The pictures come from benchpictures.sh (generated once into a cache folder
# outside the repository).
FILES="${FILES:-40}"
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
command -v xvfb-run >/dev/null || { echo "viewer_vs_djpeg.sh: xvfb-run is missing" >&2; exit 2; }
BENCH="$BUILD/bin/bench_viewer"
[ -x "$BENCH" ] || cmake --build "$BUILD" --target bench_viewer

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures" "$work/home"
# A folder holding exactly these pictures, in this order.
for i in "${!files[@]}"; do ln -s "${files[$i]}" "$work/pictures/$(printf 'pic%02d.jpg' $((i + 1)))"; done

echo "djpeg, per file:"
for f in "$work"/pictures/*.jpg; do
  t0=$(date +%s%N)
  djpeg -outfile /dev/null "$f"
  t1=$(date +%s%N)
  awk -v name="$(basename "$f")" -v a="$t0" -v b="$t1" 'BEGIN { printf "%-14s %8.1f ms\n", name, (b - a) / 1e6 }'
done | tee "$work/djpeg.txt"
awk '{ s += $2; n++ } END { printf "djpeg mean %.1f ms/file\n\n", s / n }' "$work/djpeg.txt"

ORV_HOME="$work/home" xvfb-run -a -s "-screen 0 1920x1080x24" "$BENCH" "$work/pictures/pic01.jpg" "$FILES"
