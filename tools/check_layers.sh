#!/usr/bin/env bash
# The folders under src/ are layers, lowest first; a file includes headers of
# its own layer and of those below it, never of one above. Prints each include
# that reaches up and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"
layers=(records pdf_assemble pdf_edit commands app shell)
status=0
for ((i = 0; i < ${#layers[@]} - 1; i++)); do
    above=$(IFS='|'; echo "${layers[*]:i+1}")
    if grep -rnE "^#include \"($above)/" "${layers[i]}"; then
        status=1
    fi
done
exit $status
