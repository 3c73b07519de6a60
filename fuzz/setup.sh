#!/usr/bin/env bash
# Installs the compiler the libFuzzer build needs: Debian's clang 19 with its
# fuzzer and sanitizer runtimes, and llvm's symbolizer for readable reports.
# (Debian's clang 14 cannot compile the project: libstdc++ 12's <expected>
# needs a newer clang.)
set -euo pipefail

packages=(clang-19 libclang-rt-19-dev llvm-19)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
