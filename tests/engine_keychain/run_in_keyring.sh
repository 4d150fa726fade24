#!/usr/bin/env bash
# Runs the engine's Secret Service test binary against a throw-away gnome-keyring daemon on a private
# session bus, as tests/keychain/run_in_keyring.sh does for the backend's own test.
# Usage: run_in_keyring.sh <test binary>
set -euo pipefail

if [ -z "${ORVEL_IN_KEYRING_SESSION:-}" ]; then
  for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null || { echo "run_in_keyring: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
  done
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  export HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
         XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY
  ORVEL_IN_KEYRING_SESSION=1 dbus-run-session -- bash "$0" "$@"
  exit
fi

# A non-empty password creates and unlocks the login keyring without a prompt.
printf '%s' "engine-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null

# Wait until the daemon owns its bus name, so that no second (locked) daemon is started for us.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true' && break
  sleep 0.1
done

"$1"
