#!/usr/bin/env bash
# A visual program of ten steps against the same ten operations through
# `orvctl edit`, whole commands on one 12-megapixel JPEG (decode, the steps,
# a BMP written), on two cores: `orvctl vispro run ten.vis` against
# `orvctl edit`. Goal: the program at most 1.5 x the edit's time.
#
#   bench/vispro_vs_edit.sh          # 5 runs per command
#   RUNS=10 bench/vispro_vs_edit.sh
#
# Needs hyperfine; the picture is the first of the generated 12-megapixel
# pictures (see benchpictures.sh).
FILES=1
source "$(dirname "${BASH_SOURCE[0]}")/benchpictures.sh"
RUNS="${RUNS:-5}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Start, the ten kinds, Ende, joined in a chain (kind codes of the kind table).
kinds=(1 5 14 9 10 11 12 13 17 15 18 2)
{
  printf '[MAIN]\r\nVISPRONAME=ten\r\nTESTIMAGEPFAD=\r\nTESTIMAGEID=0\r\n'
  printf 'VISKOMPCOUNT=%d\r\nCONNECTIONCOUNT=%d\r\n' "${#kinds[@]}" $(( ${#kinds[@]} - 1 ))
  for i in "${!kinds[@]}"; do
    printf '[Komp%d]\r\nLeft=0\r\nTop=%d\r\nTyp=%d\r\n' $((i + 1)) $((i * 50)) "${kinds[$i]}"
  done
  for i in $(seq 1 $(( ${#kinds[@]} - 1 ))); do
    printf '[CONN%d]\r\nENDINPUTID=0\r\nENDKOMPID=%d\r\nSTARTOUTPUTID=0\r\nSTARTKOMPID=%d\r\nPCOUNT=0\r\n' "$i" $((i + 1)) "$i"
  done
} > ten.vis
W=16777215
steps=(GRAUSTUFEN:78,22,0 HELLIGKEIT:25 LEINWAND_ERWEITERN:30,0,0,0,$W LEINWAND_ERWEITERN:0,30,0,0,$W
       LEINWAND_ERWEITERN:0,0,30,0,$W LEINWAND_ERWEITERN:0,0,0,30,$W RAHM_EINFACH:30,$W
       HELLIGKEIT:-25 HELLIGKEIT:50 HELLIGKEIT:-50)

# Both give the same picture.
"$ORVCTL" vispro run ten.vis "${files[0]}" vis.bmp >/dev/null
"$ORVCTL" edit "${files[0]}" edit.bmp "${steps[@]}" >/dev/null
cmp -s vis.bmp edit.bmp || { echo "$(basename "$0"): the two results differ" >&2; exit 1; }

export HOME="$work" # orvctl's settings and error log stay here
taskset -c 0,1 hyperfine --warmup 1 --runs "$RUNS" --export-markdown result.md \
  -n "orvctl vispro run (10 steps)" "$ORVCTL vispro run ten.vis ${files[0]} vis.bmp" \
  -n "orvctl edit (10 steps)" "$ORVCTL edit ${files[0]} edit.bmp ${steps[*]}"
cat result.md
