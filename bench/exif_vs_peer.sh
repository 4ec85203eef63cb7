#!/usr/bin/env bash
# `orvctl exif` over many files in one process against the peers, in one
# hyperfine run: `exiv2 -pa` over the same files in one process when exiv2 is
# installed (the README's commands do not install it), `exiftool -a -s` in
# one process when that is, and `orvctl exif` started once per file (the
# only way before it took many files).
#
#   bench/exif_vs_peer.sh                 # 68 files, 10 runs
#   COUNT=200 RUNS=20 bench/exif_vs_peer.sh
#   taskset -c 0,1 bench/exif_vs_peer.sh  # everything on two cores
#
# The files are the JPEG files of tests/data (camera pictures and EXIF
# fixtures), taken in turn until there are COUNT of them, each under its own
# name in one folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ORV_BUILD_DIR:-$ROOT/build}"
ORVCTL="${ORVCTL:-$BUILD/bin/orvctl}"
COUNT="${COUNT:-68}"
RUNS="${RUNS:-10}"
command -v hyperfine >/dev/null || { echo "exif_vs_peer.sh: hyperfine is missing" >&2; exit 2; }
[ -x "$ORVCTL" ] || cmake --build "$BUILD" --target orvctl

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/pics"
mapfile -t sources < <(find "$ROOT/tests/data" -iname '*.jpg' -type f | sort)
for i in $(seq 1 "$COUNT"); do
  ln -s "${sources[$(( (i - 1) % ${#sources[@]} ))]}" "$work/pics/$(printf 'f%03d.jpg' "$i")"
done
files="$(ls "$work"/pics/*.jpg | tr '\n' ' ')"

commands=(-n "orvctl exif FILES" "$ORVCTL exif $files >/dev/null"
          -n "orvctl exif -r FOLDER" "$ORVCTL exif -r $work/pics >/dev/null"
          -n "orvctl exif per file" "for f in $files; do $ORVCTL exif \$f >/dev/null; done")
if command -v exiv2 >/dev/null; then
  commands+=(-n "exiv2 -pa" "exiv2 -pa $files >/dev/null 2>&1")
else
  echo "exiv2 is not installed: compared with what is installed" >&2
fi
command -v exiftool >/dev/null && commands+=(-n "exiftool -a -s" "exiftool -a -s $files >/dev/null 2>&1")

# orvctl exits 1 when a file holds no record: the runs are not failures.
hyperfine -i --warmup 2 --runs "$RUNS" --export-csv "$work/result.csv" "${commands[@]}"
echo
echo "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg); $COUNT files"
awk -F, 'FNR == 1 { next } { gsub(/"/, "", $1); t[$1] = $2; order[++n] = $1 }
  END { for (i = 1; i <= n; i++) printf "%-22s %8.1f ms  %6.2f x orvctl exif FILES\n", order[i], t[order[i]] * 1000,
                                         t[order[i]] / t["orvctl exif FILES"] }' "$work/result.csv"
