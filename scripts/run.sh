#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DORVEL_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the console needs a desktop session" >&2
  exit 1
fi
exec build/bin/orveldeveloper
