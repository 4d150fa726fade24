#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DORVEL_BENCH=OFF
if [ -x build/bin/orveldeveloper ]; then
  exec build/bin/orveldeveloper
fi
echo "The console is not there yet: the contract libraries are built, the window is not."
