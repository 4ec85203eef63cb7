#!/usr/bin/env bash
# Time and peak memory (maximum resident set size) of refusing and of
# decoding pictures whose header declares far more pixels than usual:
#   - a PNG cut to 17 KB that declares 20000 x 20000 (its rows cannot fill it),
#   - a complete, valid PNG of 20000 x 20000 (beyond the pixel limit),
#   - a complete, valid PNG of 12000 x 12000 (144 megapixels, decoded),
# each through `orvctl thumbs`; then `orvctl import` of a folder of 300 cut
# PNGs, and of four 144-megapixel PNGs with the default memory budget and
# with ORV_IMPORT_MEMORY_MB=600. The pictures are one-bit black PNGs written
# here (python3, zlib); nothing is cached.
#
#   bench/decode_bombs.sh
#   ORV_BUILD_DIR=build-x bench/decode_bombs.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ORV_BUILD_DIR:-$ROOT/build}"
ORVCTL="$BUILD/bin/orvctl"
[ -x "$ORVCTL" ] || cmake --build "$BUILD" --target orvctl

work="$(mktemp -d "${TMPDIR:-/tmp}/orv-bombs.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/cut" "$work/big"
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
def black_png(w, h):
    rows = (b'\0' * (1 + (w + 7) // 8)) * h  # filter byte, then one bit per pixel
    ihdr = struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
p20 = black_png(20000, 20000)
p12 = black_png(12000, 12000)
open(f'{work}/cut20000.png', 'wb').write(p20[:17 * 1024])
open(f'{work}/valid20000.png', 'wb').write(p20)
open(f'{work}/valid12000.png', 'wb').write(p12)
for i in range(300):
    open(f'{work}/cut/c{i:03d}.png', 'wb').write(p20[:4000 + i * 120])
for i in range(4):
    open(f'{work}/big/b{i}.png', 'wb').write(p12)
PY

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
measure() { # label, then the command
  local label="$1"; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  read -r secs kb < <(tail -n 1 "$work/time")
  printf '%-44s %8s s %8d MB\n' "$label" "$secs" "$((kb / 1024))"
}
export ORV_HOME="$work/home"
for f in cut20000 valid20000 valid12000; do
  measure "thumbs $f.png ($(stat -c %s "$work/$f.png") bytes)" "$ORVCTL" thumbs "$work/$f.png"
done
fresh() { rm -f "$work/home/a.fdb"; "$ORVCTL" create-archive "$work/home/a.fdb" >/dev/null; }
fresh; measure "import of 300 cut PNGs" "$ORVCTL" import "$work/cut" --category 0
fresh; measure "import of 4 PNGs of 144 MP, default budget" "$ORVCTL" import "$work/big" --category 0
fresh; measure "import of 4 PNGs of 144 MP, budget 600 MB" env ORV_IMPORT_MEMORY_MB=600 "$ORVCTL" import "$work/big" --category 0
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
