#!/usr/bin/env bash
# Regenerates the reminders' alarm sounds into web/public/sounds (needs python3 and lame).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v lame >/dev/null || { echo "make_sounds: install lame (apt-get install lame)" >&2; exit 1; }
python3 "$root/tools/sounds/make_sounds.py" "$root/web/public/sounds"
