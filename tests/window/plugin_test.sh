#!/usr/bin/env bash
# The platform layer's window under its own test pages (run through run_in_session.sh); each page runs
# in a fresh window, reports on standard output, and closing the window must end it with status 0:
#  1. deep.html: one request per plug-in family with an argument 200,000 arrays deep, each answered;
#  2. plugins.html: every allowed plug-in command with good and wrong arguments, and refusals, and a
#     command that fails with an exception;
#  3. navigation.html: the page stays on its origin when a file and a link are dropped onto the window
#     (each arrives as the framework's drag-drop event) and when it sets location.href elsewhere.
# Usage: plugin_test.sh <window-plugin-test> <close_window> <drop_file>
set -euo pipefail
program=$1 close_window=$2 drop_file=$3
out=$ORVEL_SCRATCH/out.log err=$ORVEL_SCRATCH/err.log
page_address="orvel://localhost"

fail() { echo "FAIL: $*" >&2; echo "--- output"; cat "$out" >&2 || true; echo "--- stderr"; tail -50 "$err" >&2 || true; exit 1; }

start() {
  echo "== $1"
  NO_COLOR=1 ORVEL_LOG=platform::webview=debug "$program" "$1" >"$out" 2>"$err" &
  pid=$!
}

# Waits until the output holds the text (a fixed string); fails when the program ends first.
wait_for() {
  for _ in $(seq 600); do
    grep -qF -- "$1" "$out" && return 0
    kill -0 $pid 2>/dev/null || fail "the program ended before it printed: $1"
    sleep 0.1
  done
  fail "not printed within a minute: $1"
}

close_and_check() {
  "$close_window" plugin-test || fail "no window titled plugin-test"
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then kill -9 $pid; fail "the program did not end when its window was closed"; fi
  local status=0
  wait $pid || status=$?
  [ "$status" -eq 0 ] || fail "closing the window ended the program with status $status"
}

start deep.html
wait_for "deep: "
grep -qF "deep: 17 requests answered as expected" "$out" || fail "deep requests"
close_and_check

ln -s loop "$HOME/loop"
start plugins.html
wait_for "plugins: "
grep -qE "plugins: 97 allowed commands and 4 refused, [0-9]+ answers as expected" "$out" || fail "plug-in answers"
grep -qF "ERROR platform::webview: request failed request=ipc://localhost/fail error=a failure of the test" "$out" \
  || fail "no ERROR line for the failed command"
close_and_check

start navigation.html
wait_for "ready for drops"
echo "touch" > "$ORVEL_SCRATCH/dropped file.json"
"$drop_file" plugin-test "file://$ORVEL_SCRATCH/dropped%20file.json" || fail "the file drop was not finished"
# The middle of the window, where drop_file drops: 1220 × 800 at scale 1.
at='"position":{"x":610,"y":400}'
wait_for "dropped {\"paths\":[\"$ORVEL_SCRATCH/dropped file.json\"],$at} (page $page_address/navigation.html)"
"$drop_file" plugin-test "http://example.invalid/dropped" || fail "the link drop was not finished"
wait_for "dropped {\"paths\":[],$at} (page $page_address/navigation.html)"
for target in file:///etc/hostname http://example.invalid/; do
  wait_for "still here after $target (page $page_address/navigation.html)"
done
grep -qF "navigation refused uri=http://example.invalid/" "$out" || fail "no refused navigation in the log"
close_and_check
echo PASS
