#!/usr/bin/env bash
# Imports from several clients at once into one server archive: 1, 2 and 4
# `orvctl import` processes started together, each storing its own folder of
# the 12-megapixel JPEGs of decode_vs_djpeg.sh into its own category of the
# same archive on a Firebird server on 127.0.0.1. Prints the pictures per
# second of all clients together and the speed-up against the first count of
# clients (one by default).
#
#   bench/server_imports.sh                        # 8 files per client, 3 runs each
#   taskset -c 0,1 bench/server_imports.sh         # clients and server on two cores
#   CLIENTS="1 2 4 8" FILES=4 RUNS=5 bench/server_imports.sh
#
# Uses the server named by ORV_TEST_SERVER (with ORV_DB_PASSWORD), else starts
# the tests' private server (scripts/testserver.sh) for the run.
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
RUNS="${RUNS:-3}"
CLIENTS="${CLIENTS:-1 2 4}"
command -v isql-fb >/dev/null || { echo "$(basename "$0"): isql-fb is missing" >&2; exit 2; }

if [ -z "${ORV_TEST_SERVER:-}" ]; then
  source "$ROOT/scripts/testserver.sh"
  orv_start_test_server >/dev/null
  [ -n "${ORV_TEST_SERVER:-}" ] || { echo "$(basename "$0"): no Firebird server" >&2; exit 2; }
fi

work="$(mktemp -d "${ARCHIVE_DIR:-${TMPDIR:-/tmp}}/orv-server-import-bench.XXXXXX")"
end() {
  if [ -s "$work/holder.pid" ]; then kill -- -"$(cat "$work/holder.pid")" 2>/dev/null || true; fi
  rm -rf "$work"
  if declare -F orv_stop_test_server >/dev/null; then orv_stop_test_server; fi
}
trap end EXIT
mkdir -p "$work/pics" "$work/home"
for i in $(seq 1 "$FILES"); do ln -s "$CACHE/pic$i.jpg" "$work/pics/pic$i.jpg"; done
max=0
for n in $CLIENTS; do if [ "$n" -gt "$max" ]; then max=$n; fi; done

# Before each run: a fresh archive under a name of its own (the server never
# sees a file it still holds) with one category per client, kept open by an
# idle attachment as a shared archive is by its other users. Without one, a
# client that attaches while another makes the first attachment waits about a
# second in the server.
cat > "$work/prepare.sh" <<EOF
set -e
if [ -s "$work/holder.pid" ]; then kill -- -\$(cat "$work/holder.pid") 2>/dev/null || true; fi
rm -f "$work"/home/a-*.fdb "$work/home/orverror.log"
db="$ORV_TEST_SERVER:$work/home/a-\$(date +%s%N).fdb"
ORV_HOME="$work/home" "$ORVCTL" create-archive "\$db" >/dev/null
for c in \$(seq 1 $max); do ORV_HOME="$work/home" "$ORVCTL" category add Client\$c >/dev/null; done
setsid sh -c 'sleep 3600 | ISC_PASSWORD="\$ORV_DB_PASSWORD" isql-fb -q -user ORV "\$0"' "\$db" </dev/null >/dev/null 2>&1 &
echo \$! > "$work/holder.pid"
sleep 0.5
EOF

args=()
for n in $CLIENTS; do
  cmd=""
  for c in $(seq 1 "$n"); do cmd+="ORV_HOME=$work/home $ORVCTL import $work/pics --category $c >/dev/null 2>&1 & "; done
  args+=(-n "$n" "$cmd wait")
done
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 1 --runs "$RUNS" --export-csv "$work/result.csv" --prepare "bash $work/prepare.sh" "${args[@]}"
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

# Every client of the last run must have stored all its pictures.
last="${CLIENTS##* }"
pictures="$(ORV_HOME="$work/home" "$ORVCTL" check | sed -n 's/^\([0-9]*\) Bilder in der DB$/\1/p')"
if [ "$pictures" != "$((last * FILES))" ] || [ -s "$work/home/orverror.log" ]; then
  echo "the last run stored $pictures pictures, not $((last * FILES))" >&2
  cat "$work/home/orverror.log" >&2 2>/dev/null || true
  exit 1
fi

# CSV columns: command, mean, stddev, median, user, system, min, max (seconds).
awk -F, -v files="$FILES" -v lb="$load_before" -v la="$load_after" -v cpus="$(nproc)" '
  FNR == 1 { next }
  { n[++k] = $1; mean[k] = $2; sd[k] = $3; cpu[k] = $5 + $6 }
  END {
    printf "\n%d files of 12 MP per client, %d usable cores\n", files, cpus
    printf "| clients | pictures | wall (s) | pictures/s | speed-up | CPU of the clients (s) |\n"
    printf "|---|---|---|---|---|---|\n"
    for (i = 1; i <= k; ++i) {
      rate = n[i] * files / mean[i]
      if (i == 1) base = rate
      printf "| %d | %d | %.2f ± %.2f | %.2f | %.2f | %.2f |\n", n[i], n[i] * files, mean[i], sd[i], rate, rate / base, cpu[i]
    }
    printf "load average (1, 5, 15 min) before: %s, after: %s\n", lb, la
  }' "$work/result.csv"
