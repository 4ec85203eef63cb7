#!/usr/bin/env bash
# Image operations on one decoded 12-megapixel picture, side by side in one
# run: the registry's operations (bench_operations, in process) against libvips
# (`vips`, on its own .v format) and ImageMagick (`convert`, on its .mpc
# format). A peer command also loads and writes its picture, so each peer's
# figure is its command time minus the time of the same tool copying the
# picture unchanged (`vips copy`, `convert in.mpc out.mpc`). Goal for every
# operation with a peer: at most ImageMagick's time and at most 2 x libvips's.
#
#   bench/operations_vs_peers.sh          # 5 runs per command
#   RUNS=10 bench/operations_vs_peers.sh
#
# Needs libvips-tools, imagemagick and hyperfine; the picture is the first of
# the generated 12-megapixel pictures (see benchpictures.sh).
FILES=1
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
RUNS="${RUNS:-5}"
IM="$(command -v convert-im6.q16 || command -v convert)"
command -v vips >/dev/null || { echo "$(basename "$0"): vips is missing (libvips-tools)" >&2; exit 2; }
if [ ! -x "$BUILD/bin/bench_operations" ]; then
  cmake --build "$BUILD" --target bench_operations
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
vips copy "${files[0]}" in.v
"$IM" "${files[0]}" in.mpc
printf '3 3 16 0\n1 2 1\n2 4 2\n1 2 1\n' > blur.mat

# name | vips command | ImageMagick command (empty: no peer)
peers=(
  "ROT_90|vips rot in.v out.v d90|$IM in.mpc -rotate 90 out.mpc"
  "FLIP_H|vips flip in.v out.v horizontal|$IM in.mpc -flop out.mpc"
  "INVERT|vips invert in.v out.v|$IM in.mpc -negate out.mpc"
  "ROT_BEL|vips rotate in.v out.v 30|$IM in.mpc +distort SRT 30 out.mpc"
  "WEICH_LEICHT|vips conv in.v out.v blur.mat|$IM in.mpc -define convolve:scale=1/16 -morphology Convolve 3x3:1,2,1,2,4,2,1,2,1 out.mpc"
  "KANTE_SOBEL|vips sobel in.v out.v|"
  "TRANS_TWIST||$IM in.mpc -swirl 90 out.mpc"
  "TRANS_FISHEYE||$IM in.mpc -implode 0.5 out.mpc"
)
args=(-n "vips copy" "vips copy in.v out.v" -n "im copy" "$IM in.mpc out.mpc")
for p in "${peers[@]}"; do
  IFS='|' read -r name v m <<<"$p"
  [ -n "$v" ] && args+=(-n "vips $name" "$v")
  [ -n "$m" ] && args+=(-n "im $name" "$m")
done
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 1 --runs "$RUNS" --export-csv peers.csv "${args[@]}" >/dev/null
"$BUILD/bin/bench_operations" --benchmark_filter='BM_Operation/[0-7]/' --benchmark_repetitions="$RUNS" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null > ours.csv
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work" <<'PY'
import csv, sys, os
work = sys.argv[1]
peer = {r["command"]: float(r["median"]) * 1000 for r in csv.DictReader(open(os.path.join(work, "peers.csv")))}
ours = {}
for r in csv.DictReader(open(os.path.join(work, "ours.csv"))):
    if r["name"].endswith("_median"):
        ours[r["label"]] = float(r["real_time"])
order = ["ROT_90", "FLIP_H", "INVERT", "ROT_BEL", "WEICH_LEICHT", "KANTE_SOBEL", "TRANS_TWIST", "TRANS_FISHEYE"]
vc, mc = peer["vips copy"], peer["im copy"]
print(f"\nmedians in ms; a peer's operation = its command minus its copy "
      f"(vips copy {vc:.0f}, convert copy {mc:.0f}); raw command times in brackets")
print("| operation | ours | vips | ImageMagick | ours / vips | ours / IM |")
print("|---|---|---|---|---|---|")
for name in order:
    o = ours.get(name)
    v = peer.get("vips " + name); m = peer.get("im " + name)
    vo = None if v is None else max(v - vc, 1.0)
    mo = None if m is None else max(m - mc, 1.0)
    f = lambda x, raw: "-" if x is None else f"{x:.0f} ({raw:.0f})"
    r = lambda a, b: "-" if a is None or b is None else f"{a / b:.2f}"
    print(f"| {name} | {o:.0f} | {f(vo, v)} | {f(mo, m)} | {r(o, vo)} | {r(o, mo)} |")
PY
