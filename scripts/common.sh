# Shared by scripts/run and scripts/test: installs what a fresh Debian 12 machine
# lacks and builds the project in build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ORV_BUILD_DIR:-$ROOT/build}"

ORV_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n
  libjpeg62-turbo-dev libpng-dev libtiff-dev liblcms2-dev ghostscript
  libheif-dev libwebp-dev libheif-examples webp
  libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth hyperfine libjpeg-turbo-progs libtiff-tools
  desktop-file-utils xdg-utils libglib2.0-bin shared-mime-info
  libvips-tools libimage-exiftool-perl liblcms2-utils icc-profiles-free
  clang libclang-rt-14-dev
  libraw-dev libraw-bin
  libsodium-dev
)

orv_install() {
  local missing=() p
  for p in "${ORV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # The server package must not be started as a system service: the tests run
  # their own server on 127.0.0.1.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}

orv_build() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    # ORV_CMAKE_OPTIONS: further options of a special build (scripts/test --sanitize).
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ORV_CMAKE_OPTIONS:-} >/dev/null
  fi
  cmake --build "$BUILD" -- -j"${ORV_JOBS:-$(nproc)}"
}
