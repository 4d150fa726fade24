#!/usr/bin/env bash
# Runs a command inside a private session: a throw-away HOME and XDG folders, and a session bus of its
# own with an unlocked gnome-keyring, so that no real keyring is ever touched.
# Usage: keyring_session.sh <command> [arguments...]; ORVEL_SCRATCH names the temporary folder.
set -euo pipefail

if [ -z "${ORVEL_IN_KEYRING_SESSION:-}" ]; then
  for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
    command -v "$tool" >/dev/null || { echo "keyring_session: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
  done
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
         XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime ORVEL_SCRATCH=$scratch
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY
  ORVEL_IN_KEYRING_SESSION=1 dbus-run-session -- bash "$0" "$@"
  exit
fi

# An empty password makes the daemon ask for confirmation through a prompt, which cannot be shown here;
# any non-empty one creates and unlocks the login keyring (the default collection).
printf '%s' "session-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null

# The daemon claims its bus name a little after --unlock returns; a call made before that would have the
# bus start a second daemon, whose login keyring is locked.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true' && break
  sleep 0.1
done

"$@"
