#!/usr/bin/env bash
# SIGTERM ends both programs the way their own end does. The window program,
# started on a real archive, ends within a few seconds with exit code 0 and the
# archive opens cleanly afterwards. An import by orvctl stops between two
# pictures with exit code 0, and what it stored is intact: the archive opens
# and a new import of the same folder works.
set -euo pipefail
BIN="$1"
DATA="$2"
T="$(mktemp -d)"
PID=""
cleanup() { [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null; rm -rf "$T"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export ORV_HOME="$T/home"
mkdir -p "$ORV_HOME"
"$BIN/orvctl" ensure-default-archive >/dev/null || fail "ensure-default-archive"

# Waits up to $2 seconds for process $1 to end; its exit code in $RC.
wait_end() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    if ! kill -0 "$1" 2>/dev/null; then
      RC=0; wait "$1" || RC=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The window program, with the trace on to see when its start is over.
if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then export QT_QPA_PLATFORM=offscreen; fi
"$BIN/orv-system" -trace >"$T/gui.log" 2>&1 &
PID=$!
TRACE="$ORV_HOME/orvtrace.log"
for ((i = 0; i < 600; i++)); do
  grep -q "Startlogo ausblenden" "$TRACE" 2>/dev/null && break
  kill -0 "$PID" 2>/dev/null || { cat "$T/gui.log"; fail "orv-system ended during its start"; }
  sleep 0.1
done
grep -q "Startlogo ausblenden" "$TRACE" || fail "orv-system did not finish its start"
sleep 1
kill -TERM "$PID"
wait_end "$PID" 10 || fail "orv-system still running 10 s after SIGTERM"
PID=""
[ "$RC" -eq 0 ] || fail "orv-system ended with $RC after SIGTERM"
grep -q "Programmende durch Signal" "$TRACE" || fail "no trace line for the end by signal"
"$BIN/orvctl" check >"$T/check.log" 2>&1 || { cat "$T/check.log"; fail "archive does not open after the window program ended"; }

# An import of many copies of a picture (stored as often as they are there),
# ended after its first pictures.
mkdir "$T/pics"
for ((i = 0; i < 60; i++)); do cp "$DATA/camera-jpeg/Canon_40D.jpg" "$T/pics/p$i.jpg"; done
"$BIN/orvctl" import "$T/pics" --category 0 --allow-duplicates >"$T/import.out" 2>"$T/import.err" &
PID=$!
for ((i = 0; i < 600; i++)); do
  grep -q "^2/60" "$T/import.err" 2>/dev/null && break
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.1
done
grep -q "^2/60" "$T/import.err" || { cat "$T/import.err"; fail "the import did not start"; }
kill -TERM "$PID"
wait_end "$PID" 20 || fail "orvctl import still running 20 s after SIGTERM"
PID=""
[ "$RC" -eq 0 ] || { cat "$T/import.err"; fail "orvctl import ended with $RC after SIGTERM"; }
grep -q "60/60" "$T/import.err" && fail "the import ran to its end despite SIGTERM"
stored="$("$BIN/orvctl" check | sed -n 's/^\([0-9]*\) Bilder in der DB$/\1/p')"
[ -n "$stored" ] && [ "$stored" -gt 0 ] && [ "$stored" -lt 60 ] || fail "pictures after the ended import: '$stored'"
"$BIN/orvctl" import "$T/pics" --category 0 --allow-duplicates >"$T/again.out" 2>&1 || { cat "$T/again.out"; fail "new import after the ended one"; }
grep -q "^60/60 Bilder hinzugefügt" "$T/again.out" || fail "new import: $(cat "$T/again.out")"
echo "both programs ended cleanly on SIGTERM"
