#!/usr/bin/env bash
# Installs what building and testing Sheafmill needs and this machine lacks:
# Debian packages first, then the page's npm packages from the lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config clang-19 libclang-rt-19-dev
  libqpdf-dev nlohmann-json3-dev libpng-dev zlib1g-dev libssl-dev
  libgtest-dev googletest libjpeg-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev libicu-dev
  libjbig2dec0-dev libtiff-dev libopenjp2-7-dev libpolyclipping-dev
  qpdf poppler-utils poppler-data mupdf-tools
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libx11-dev fontconfig
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-liberation
  xvfb xauth webkit2gtk-driver xdotool
  chromium
)

# Node and npm from Debian only when the machine has none of its own.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
tools/install_packages.sh "${packages[@]}"

# npm ci when the installed packages are missing or older than the lock file.
if [ ! -f ui/node_modules/.package-lock.json ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
