#!/usr/bin/env bash
# The console in a real window (run through run_in_session.sh):
#  1. a first start loads the page, whose identity_get and apps_list are answered; a screenshot of the
#     screen is saved; closing the window ends the process with status 0;
#  2. started with standard output closed, and then with standard error closed (the debug log on), the
#     window comes up and its page is answered and drawn; closing ends the process with status 0;
#  3. a start on a data folder whose apps.json is corrupt stops with the setup failure on standard error
#     and ends abnormally.
# Usage: console_test.sh <console> <close_window> <screenshot.png>
set -euo pipefail
console=$1 close_window=$2 screenshot=$3
data="$HOME/Library/Application Support/com.orvel.developer"
fail() { echo "FAIL: $*" >&2; echo "--- log"; cat "$ORVEL_SCRATCH/out.log" >&2 || true; echo "--- stderr"; cat "$ORVEL_SCRATCH/err.log" >&2 || true; exit 1; }

answered() { grep -q "command dispatched command=$1 answer=resolved" "$ORVEL_SCRATCH/out.log"; }

wait_for_answers() {
  for _ in $(seq 300); do
    answered identity_get && answered apps_list && break
    kill -0 $pid 2>/dev/null || fail "the console ended before the page was answered"
    sleep 0.1
  done
  answered identity_get || fail "identity_get was not answered"
  answered apps_list || fail "apps_list was not answered"
}

# The answers land in the page a little before it draws them: the loading screen has a few dozen
# colours, the drawn identity view well over a thousand.
wait_until_drawn() {
  local shot=$1
  for _ in $(seq 150); do
    import -window root "$shot"
    [ "$(convert "$shot" -format %k info:)" -gt 500 ] && return 0
    kill -0 $pid 2>/dev/null || fail "the console ended before its page was drawn"
    sleep 0.2
  done
  fail "the page was not drawn: $shot"
}

close_and_wait() {
  "$close_window" OrvelDeveloper || fail "no window titled OrvelDeveloper"
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then kill -9 $pid; fail "the console did not end when its window was closed"; fi
  local status=0
  wait $pid || status=$?
  [ "$status" -eq 0 ] || fail "closing the window ended the console with status $status"
}

echo "== first start"
NO_COLOR=1 ORVEL_LOG=debug "$console" >"$ORVEL_SCRATCH/out.log" 2>"$ORVEL_SCRATCH/err.log" &
pid=$!
wait_for_answers
[ -f "$data/identity.json" ] || fail "no identity.json in the data folder"
wait_until_drawn "$screenshot"
echo "screenshot: $screenshot"
close_and_wait

# A closed stream's number must not go to a display or bus connection that the log then writes into.
echo "== start with standard output closed"
: >"$ORVEL_SCRATCH/out.log"
NO_COLOR=1 ORVEL_LOG=debug "$console" >&- 2>"$ORVEL_SCRATCH/err.log" &
pid=$!
wait_until_drawn "$ORVEL_SCRATCH/screen.png"
close_and_wait

echo "== start with standard error closed"
NO_COLOR=1 ORVEL_LOG=debug "$console" >"$ORVEL_SCRATCH/out.log" 2>&- &
pid=$!
wait_for_answers
wait_until_drawn "$ORVEL_SCRATCH/screen.png"
close_and_wait

echo "== start on a corrupt apps.json"
rm -rf "$data"
mkdir -p "$data"
printf '{"not": "a list"' >"$data/apps.json"
status=0
NO_COLOR=1 timeout 60 "$console" >"$ORVEL_SCRATCH/out.log" 2>"$ORVEL_SCRATCH/err.log" || status=$?
grep -q '^Failed to setup app: error encountered during setup hook: \[storage_failure\] apps.json is corrupt: ' \
  "$ORVEL_SCRATCH/err.log" || fail "no setup failure on standard error"
# Aborted: 128 + SIGABRT; neither a normal end nor the time-out.
[ "$status" -eq 134 ] || fail "the failed start ended with status $status, not by abort"
grep -q 'apps.parse_failed' "$ORVEL_SCRATCH/out.log" || fail "no apps.parse_failed event"
echo "PASS"
