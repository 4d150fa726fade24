#!/usr/bin/env bash
# Runs the Secret Service test binary inside a private keyring session (tests/support/keyring_session.sh).
# Usage: run_in_keyring.sh <test binary>
set -euo pipefail

if [ -z "${ORVEL_IN_KEYRING_SESSION:-}" ]; then
  exec bash "$(dirname "$0")/../support/keyring_session.sh" bash "$0" "$@"
fi

"$1" --gtest_filter='SecretService.*'

# Locks the login keyring for good, so it runs after everything that needs it unlocked.
"$1" --gtest_filter='SecretServiceLocked.*'

# With no bus to reach, every call fails as "Couldn't access".
DBUS_SESSION_BUS_ADDRESS="unix:path=$HOME/no-bus" "$1" --gtest_filter='SecretServiceUnreachable.*'
