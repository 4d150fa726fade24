#!/usr/bin/env bash
# Runs the Secret Service test binary against a throw-away gnome-keyring daemon on a private session bus.
# Usage: run_in_keyring.sh <test binary>
# HOME and the XDG folders point into a temporary folder, so no real keyring is ever touched.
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

# Inside the session. An empty password makes the daemon ask for confirmation through a prompt, which
# cannot be shown here; any non-empty one creates and unlocks the login keyring (the default collection).
printf '%s' "keychain-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null

# The daemon claims its bus name a little after --unlock returns; a call made before that would have the
# bus start a second daemon, whose login keyring is locked.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true' && break
  sleep 0.1
done

"$1" --gtest_filter='SecretService.*'

# Locks the login keyring for good, so it runs after everything that needs it unlocked.
"$1" --gtest_filter='SecretServiceLocked.*'

# With no bus to reach, every call fails as "Couldn't access".
DBUS_SESSION_BUS_ADDRESS="unix:path=$HOME/no-bus" "$1" --gtest_filter='SecretServiceUnreachable.*'
