#!/usr/bin/env bash
# Runs one window test inside a private keyring session (tests/support/keyring_session.sh) with an Xvfb
# display of its own. Usage: run_in_session.sh <test script> [arguments...]
set -euo pipefail

if [ -z "${ORVEL_IN_KEYRING_SESSION:-}" ]; then
  for tool in Xvfb import xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "run_in_session: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
  done
  exec bash "$(dirname "$0")/../support/keyring_session.sh" bash "$0" "$@"
fi

# Xvfb picks a free display number itself and writes it to the descriptor, so parallel tests never race.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$ORVEL_SCRATCH/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$ORVEL_SCRATCH/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$ORVEL_SCRATCH/display")"
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done

bash "$@"
