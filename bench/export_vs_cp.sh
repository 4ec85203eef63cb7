#!/usr/bin/env bash
# Exporting 40 stored 12-megapixel JPEGs as .JPG: `orvctl export` (reading
# each stored original from the archive, decoding it, encoding it at quality
# 90 with its EXIF record and writing it through a temporary file) and
# `orvctl export --original` (the stored bytes as they are) against `cp` of
# the same JPEG bytes, `cp` followed by `sync` of the copies (each file
# waited for on the disk) and `djpeg | cjpeg -quality 90` of the same files,
# in one hyperfine run; then the same --original export inside one process
# (bench_exportrun: the export window's path, without the process start and
# the opening of the archive), so that orvctl's fixed cost shows apart from
# the export's own. Prints the times and the ratios.
#
#   bench/export_vs_cp.sh                       # 40 pictures, 3 runs
#   STORED=20 RUNS=5 bench/export_vs_cp.sh
#   WORK_DIR=/dev/shm bench/export_vs_cp.sh     # archive and outputs on a RAM disk
#   taskset -c 0,1 bench/export_vs_cp.sh        # everything on two cores
#   ORVCTL_BEFORE=/path/to/old/orvctl bench/export_vs_cp.sh   # both exports of
#                                               # an earlier build beside this one
#
# The figures are medians. The target's file system is printed with them: on
# a disk, cp and the export leave their files to the system's writeback, and
# "cp + sync" shows what waiting for the disk adds.
#
# The archive holds the eight generated pictures of benchpictures.sh, each
# stored several times under its own name, until there are STORED pictures.
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
RUNS="${RUNS:-3}"
STORED="${STORED:-40}"
command -v cjpeg >/dev/null || { echo "$(basename "$0"): cjpeg is missing" >&2; exit 2; }

work="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/orv-export-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pics" "$work/home" "$work/out"
for i in $(seq 1 "$STORED"); do
  ln -s "$CACHE/pic$(( (i - 1) % FILES + 1 )).jpg" "$work/pics/bild$i.jpg"
done
export ORV_HOME="$work/home"
"$ORVCTL" create-archive "$work/home/a.fdb" >/dev/null
"$ORVCTL" category add Bench >/dev/null
"$ORVCTL" import "$work/pics" --category 1 --allow-duplicates 2>/dev/null >/dev/null
ids="$("$ORVCTL" list 1 | cut -f1 | tr '\n' ' ')"
[ "$(echo $ids | wc -w)" = "$STORED" ] || { echo "import stored $(echo $ids | wc -w) of $STORED pictures" >&2; exit 1; }
# The kept export list: one id a line; each export run starts from it again.
"$ORVCTL" export-list add $ids >/dev/null
cp "$work/home/exportliste.txt" "$work/list.txt"
files="$(ls "$work"/pics/*.jpg | tr '\n' ' ')"

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
clean="rm -f $work/out/*"
before=()
if [ -n "${ORVCTL_BEFORE:-}" ]; then
  before=(--prepare "$clean && cp $work/list.txt $work/home/exportliste.txt" -n "orvctl export (before)"
            "$ORVCTL_BEFORE export $work/out --template '[id].JPG' >/dev/null"
          --prepare "$clean && cp $work/list.txt $work/home/exportliste.txt" -n "orvctl export --original (before)"
            "$ORVCTL_BEFORE export $work/out --template '[id].JPG' --original >/dev/null"
          --prepare ": > $work/home/exportliste.txt" -n "orvctl export of an empty list (before)"
            "$ORVCTL_BEFORE export $work/out --template '[id].JPG' --original >/dev/null")
fi
hyperfine --warmup 1 --runs "$RUNS" --export-csv "$work/result.csv" "${before[@]}" \
  --prepare "$clean" -n cp "cp -L $files $work/out/" \
  --prepare "$clean" -n "cp + sync" "cp -L $files $work/out/ && sync $work/out/*" \
  --prepare "$clean" -n "djpeg | cjpeg" \
    "for f in $files; do djpeg \$f | cjpeg -quality 90 > $work/out/\$(basename \$f); done" \
  --prepare "$clean && cp $work/list.txt $work/home/exportliste.txt" -n "orvctl export" \
    "$ORVCTL export $work/out --template '[id].JPG' >/dev/null" \
  --prepare "$clean && cp $work/list.txt $work/home/exportliste.txt" -n "orvctl export --original" \
    "$ORVCTL export $work/out --template '[id].JPG' --original >/dev/null" \
  --prepare ": > $work/home/exportliste.txt" -n "orvctl export of an empty list" \
    "$ORVCTL export $work/out --template '[id].JPG' --original >/dev/null"
inproc=""
if [ -x "$BUILD/bin/bench_exportrun" ]; then
  cp "$work/list.txt" "$work/home/exportliste.txt"
  inproc="$("$BUILD/bin/bench_exportrun" "$work/out" "$(( RUNS > 10 ? RUNS : 10 ))" '[id].JPG')"
else
  echo "$(basename "$0"): $BUILD/bin/bench_exportrun is missing: no in-process figure" >&2
fi
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

# CSV columns: command, mean, stddev, median, user, system, min, max (seconds).
fs="$(df -T "$work/out" | awk 'NR == 2 { print $2 }')"
inproc_ms="$(echo "$inproc" | sed -n 's/.*median \([0-9.]*\) ms.*/\1/p')"
awk -F, -v n="$STORED" -v inproc="$inproc" -v inproc_ms="${inproc_ms:-0}" -v cores="$(nproc)" -v lb="$load_before" -v la="$load_after" -v fs="$fs" '
  FNR == 1 { next }
  { med[$1] = $4; cpu[$1] = $5 + $6 }
  END {
    c = med["cp"]; s = med["cp + sync"]; d = med["djpeg | cjpeg"]; o = med["orvctl export"]; k = med["orvctl export --original"];
    printf "\n%d stored 12 MP pictures as .JPG: cp %.0f ms, djpeg | cjpeg %.0f ms, orvctl export %.0f ms (%.0f ms/picture), --original %.0f ms\n",
           n, c * 1000, d * 1000, o * 1000, o * 1000 / n, k * 1000
    printf "ratio export / cp: %.1f wall; export / (djpeg | cjpeg): %.2f wall, %.2f CPU\n",
           o / c, o / d, cpu["orvctl export"] / cpu["djpeg | cjpeg"]
    printf "ratio export --original / cp: %.2f wall, / (cp + sync, %.0f ms): %.2f wall\n", k / c, s * 1000, k / s
    b = med["orvctl export --original (before)"]; e = med["orvctl export (before)"]
    if (b > 0) printf "before: export %.0f ms, --original %.0f ms (%.2f x cp)\n", e * 1000, b * 1000, b / c
    z = med["orvctl export of an empty list"]; zb = med["orvctl export of an empty list (before)"]
    printf "orvctl export of an empty list (process start, opening and closing the archive): %.1f ms", z * 1000
    if (zb > 0) printf " (before: %.1f ms)", zb * 1000
    printf "\n"
    if (inproc_ms > 0) printf "%s: %.2f x cp; orvctl adds %.0f ms\n", inproc, inproc_ms / (c * 1000), k * 1000 - inproc_ms
    printf "target file system: %s\n", fs
    printf "load average (1, 5, 15 min) before: %s, after: %s; %d cores\n", lb, la, cores
  }' "$work/result.csv"
if [ -s "$work/home/orverror.log" ]; then
  echo "export failures:" >&2
  cat "$work/home/orverror.log" >&2
  exit 1
fi
