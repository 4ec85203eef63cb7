#!/usr/bin/env bash
# Backup and restore of an archive of 12-megapixel pictures against GNU tar on
# the same disk, each pair in one hyperfine run:
#   backup:  `orvctl backup` of the archive (every stored original, preview and
#            thumbnail streamed into the parts, one data file per picture)
#            against `tar cf` of the same picture files;
#   restore: `orvctl restore` of that set into a fresh archive against
#            `tar xf` of the tar file followed by `orvctl import` of the
#            extracted pictures into a fresh archive (what a user without a
#            backup set would have to do).
# Prints both ratios; goal for the backup: at most 1.3 x tar cf.
#
#   bench/backup_vs_tar.sh                   # 40 files, 3 runs
#   FILES=8 RUNS=5 bench/backup_vs_tar.sh
#   WORK_DIR=/dev/shm bench/backup_vs_tar.sh # everything on a RAM disk
#
# The pictures: the 8 that benchpictures.sh generates once and caches (camera
# pictures of the corpus enlarged to 4000 x 3000 with grain, quality 90), and
# lossless jpegtran variants of them (turned, flipped, progressive) up to
# FILES, so that every file has bytes of its own.
WANT="${FILES:-40}"
FILES="${SOURCES:-8}"
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
RUNS="${RUNS:-3}"
command -v jpegtran >/dev/null || { echo "$(basename "$0"): jpegtran is missing" >&2; exit 2; }

work="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/orv-backup-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pics" "$work/home" "$work/home2"
variants=("" "-rotate 180" "-flip horizontal" "-flip vertical" "-progressive")
for i in $(seq 1 "$WANT"); do
  src="${files[$(( (i - 1) % FILES ))]}"
  v="${variants[$(( (i - 1) / FILES % ${#variants[@]} ))]}"
  if [ -z "$v" ]; then cp "$src" "$work/pics/pic$i.jpg"; else jpegtran -copy all $v "$src" > "$work/pics/pic$i.jpg"; fi
done
FILES="$WANT"

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

# The archive that is backed up: the pictures imported once.
ORV_HOME=$work/home $ORVCTL create-archive "$work/home/a.fdb" >/dev/null
ORV_HOME=$work/home $ORVCTL category add Bench >/dev/null
ORV_HOME=$work/home $ORVCTL import "$work/pics" --category 1 2>/dev/null
stored_mb="$(du -sm "$work/home/a.fdb" | cut -f1)"

hyperfine --warmup 1 --runs "$RUNS" --export-csv "$work/backup.csv" \
  --prepare "rm -rf $work/set $work/t.tar && sync" \
  -n "tar cf" "tar cf $work/t.tar -C $work pics" \
  -n "tar cf + sync" "tar cf $work/t.tar -C $work pics && sync" \
  -n "orvctl backup" "ORV_HOME=$work/home $ORVCTL backup $work/set 2>/dev/null >/dev/null"

# A set and a tar file to restore from.
rm -rf "$work/set" "$work/t.tar"
ORV_HOME=$work/home $ORVCTL backup "$work/set" 2>/dev/null
tar cf "$work/t.tar" -C "$work" pics
set_mb="$(du -sm "$work/set" | cut -f1)"

fresh="rm -rf $work/x $work/home2/b.fdb && mkdir -p $work/x && ORV_HOME=$work/home2 $ORVCTL create-archive $work/home2/b.fdb >/dev/null && ORV_HOME=$work/home2 $ORVCTL category add Bench >/dev/null"
hyperfine --warmup 1 --runs "$RUNS" --export-csv "$work/restore.csv" \
  --prepare "$fresh" \
  -n "tar xf + import" "tar xf $work/t.tar -C $work/x && ORV_HOME=$work/home2 $ORVCTL import $work/x/pics --category 1 2>/dev/null >/dev/null" \
  -n "orvctl restore" "ORV_HOME=$work/home2 $ORVCTL restore $work/set 2>/dev/null >/dev/null"

load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
awk -F, -v n="$FILES" -v lb="$load_before" -v la="$load_after" -v cores="$(nproc)" -v db="$stored_mb" -v sm="$set_mb" '
  FNR == 1 { next }
  { mean[$1] = $2; cpu[$1] = $5 + $6 }
  END {
    printf "\n%d pictures of 12 MP; archive %d MB, backup set %d MB\n", n, db, sm
    printf "backup:  tar cf %.2f s, orvctl backup %.2f s, ratio %.2f (goal <= 1.3); CPU %.2f s vs %.2f s\n",
           mean["tar cf"], mean["orvctl backup"], mean["orvctl backup"] / mean["tar cf"],
           cpu["tar cf"], cpu["orvctl backup"]
    printf "         tar cf + sync %.2f s (the backup flushes its parts to disk), ratio %.2f\n",
           mean["tar cf + sync"], mean["orvctl backup"] / mean["tar cf + sync"]
    printf "restore: tar xf + import %.2f s, orvctl restore %.2f s, ratio restore / (tar xf + import) %.2f\n",
           mean["tar xf + import"], mean["orvctl restore"], mean["orvctl restore"] / mean["tar xf + import"]
    printf "load average (1, 5, 15 min) before: %s, after: %s; %d cores\n", lb, la, cores
  }' "$work/backup.csv" "$work/restore.csv"
