#!/usr/bin/env bash
# Runs one window test inside a private session: a throw-away HOME, a session bus with an unlocked
# gnome-keyring, and an Xvfb display of its own. Usage: run_in_session.sh <test script> [arguments...]
set -euo pipefail

if [ -z "${ORVEL_IN_WINDOW_SESSION:-}" ]; then
  for tool in dbus-run-session gnome-keyring-daemon Xvfb import; do
    command -v "$tool" >/dev/null || { echo "run_in_session: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
  done
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
         XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime ORVEL_SCRATCH=$scratch
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY
  ORVEL_IN_WINDOW_SESSION=1 dbus-run-session -- bash "$0" "$@"
  exit
fi

printf '%s' "window-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true' && break
  sleep 0.1
done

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
