# Shared by the side-by-side benchmarks: builds orvctl when it is missing and
# generates the 12-megapixel test pictures once (ImageMagick: the camera
# pictures in tests/data/camera-jpeg, EXIF kept, enlarged to 4000 x 3000 with
# grain, quality 90, 4:2:0) into a cache folder outside the repository: $ORV_BENCH_CACHE, else
# ~/.cache/orv-system/bench. After sourcing: ROOT, BUILD, ORVCTL, FILES, CACHE
# and the array files.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ORV_BUILD_DIR:-$ROOT/build}"
ORVCTL="$BUILD/bin/orvctl"
FILES="${FILES:-8}"
CACHE="${ORV_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orv-system/bench}/jpeg-12mp"
CORPUS="${ORV_CORPUS:-$ROOT/tests/data}/camera-jpeg"

for tool in hyperfine djpeg convert; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing" >&2; exit 2; }
done
if [ ! -x "$ORVCTL" ]; then
  [ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" --target orvctl
fi

mkdir -p "$CACHE"
sources=()
if [ -d "$CORPUS" ]; then
  while IFS= read -r f; do sources+=("$f"); done < <(ls -S "$CORPUS"/*.jpg 2>/dev/null | head -n 4)
fi
for i in $(seq 1 "$FILES"); do
  out="$CACHE/pic$i.jpg"
  [ -s "$out" ] && continue
  echo "generating $out"
  if [ ${#sources[@]} -gt 0 ]; then
    src="${sources[$(( (i - 1) % ${#sources[@]} ))]}"
    convert "$src" -resize '4000x3000!' -attenuate $((i % 3 + 1)) +noise Gaussian \
      -sampling-factor 2x2 -quality 90 "$out"
  else
    convert -size 4000x3000 plasma:fractal -attenuate 1 +noise Gaussian \
      -sampling-factor 2x2 -quality 90 "$out"
  fi
done
files=()
for i in $(seq 1 "$FILES"); do files+=("$CACHE/pic$i.jpg"); done
