#!/usr/bin/env bash
# Runs origin_test (through run_in_session.sh) and checks that the bridge itself refused the frame.
set -euo pipefail
out=$(NO_COLOR=1 ORVEL_LOG=platform::webview=debug "$1")
echo "$out"
grep -q 'IPC request refused origin=null' <<<"$out" || { echo "FAIL: the bridge did not refuse the frame's request"; exit 1; }
grep -q 'command dispatched command=report answer=resolved' <<<"$out" || { echo "FAIL: no report"; exit 1; }
