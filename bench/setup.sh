#!/usr/bin/env bash
# Installs what the benchmarks need beyond the project's own set-up: GNU time
# for the peak memory, Python for the driver, and qpdf's command-line tools
# (qpdf, fix-qdf) that build the workloads.
set -euo pipefail

packages=(time python3 qpdf)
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
