#!/usr/bin/env bash
# What reading the files' keywords, titles and ratings and the check for files
# already archived add to an import: `orvctl import` of 40 12-megapixel JPEGs,
# each carrying IPTC keywords and an XMP packet with a keyword hierarchy,
# title, description and rating (written by exiftool), into a fresh embedded
# archive, with and without that reading (--no-file-metadata
# --allow-duplicates), in one hyperfine run. Prints the extra time in percent
# (goal: at most 5 %). The content hash is computed in both runs, on the
# workers that decode the next files.
#
#   taskset -c 0,1 bench/import_metadata.sh      # the figures in bench/README.md: two cores
#   RUNS=5 ARCHIVE_DIR=/dev/shm bench/import_metadata.sh
#
# The pictures are the eight of decode_vs_djpeg.sh (benchpictures.sh), each
# copied five times with keywords of its own, so that no two files are alike.
FILES=8
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
RUNS="${RUNS:-3}"
command -v exiftool >/dev/null || { echo "$(basename "$0"): exiftool (libimage-exiftool-perl) is missing" >&2; exit 2; }

work="$(mktemp -d "${ARCHIVE_DIR:-${TMPDIR:-/tmp}}/orv-meta-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pics" "$work/home"
n=0
for i in $(seq 1 8); do
  for k in $(seq 1 5); do
    n=$((n + 1))
    cp "$CACHE/pic$i.jpg" "$work/pics/bild$n.jpg"
  done
done
# One exiftool process for all files; %f gives each its own keyword.
exiftool -q -overwrite_original -IPTC:Keywords=Urlaub '-IPTC:Keywords<Filename' \
  -XMP-dc:Subject=Urlaub '-XMP-lr:HierarchicalSubject<Orte|Europa|$Filename' \
  '-XMP-dc:Title<Titel $Filename' -XMP-dc:Description='Ein Bild mit Beschreibung' -XMP-xmp:Rating=4 \
  "$work/pics" >/dev/null

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
prepare="rm -f $work/home/a.fdb $work/home/orverror.log && ORV_HOME=$work/home $ORVCTL create-archive $work/home/a.fdb >/dev/null && ORV_HOME=$work/home $ORVCTL category add Bench >/dev/null"
hyperfine --warmup 1 --runs "$RUNS" --export-csv "$work/result.csv" --prepare "$prepare" \
  -n "without" "ORV_HOME=$work/home $ORVCTL import $work/pics --category 1 --no-file-metadata --allow-duplicates 2>/dev/null" \
  -n "with" "ORV_HOME=$work/home $ORVCTL import $work/pics --category 1 2>/dev/null"
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
# The last run's archive must hold what the files said.
ORV_HOME=$work/home $ORVCTL keyword tree | grep -q "bild40.jpg" || { echo "keywords were not read" >&2; exit 1; }

awk -F, -v n="$n" -v lb="$load_before" -v la="$load_after" -v cores="$(nproc)" '
  FNR == 1 { next }
  { mean[$1] = $2; sd[$1] = $3 }
  END {
    w = mean["with"]; o = mean["without"];
    printf "\n%d files of 12 MP: without %.2f s (± %.2f), with keywords, ratings and duplicate check %.2f s (± %.2f)\n",
           n, o, sd["without"], w, sd["with"]
    printf "extra: %+.1f %% (goal <= 5 %%)\n", (w / o - 1) * 100
    printf "load average (1, 5, 15 min) before: %s, after: %s; %d cores visible\n", lb, la, cores
  }' "$work/result.csv"
if [ -s "$work/home/orverror.log" ]; then
  echo "import failures:" >&2
  cat "$work/home/orverror.log" >&2
  exit 1
fi
