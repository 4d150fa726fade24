#!/usr/bin/env bash
# Start-up benchmark, run by hand: the console against a minimal WebKitGTK window, both under the same
# Xvfb display in the same private session (tests/window/run_in_session.sh).
#   time:   process start to the console's answered apps_list, against process start to the minimal
#           window's one message (goal: ratio at most 1.3);
#   memory: resident memory of the console's own process once started, against the minimal window's
#           (goal: ratio at most 1.3). Only the program's process counts; WebKit's web and network
#           processes are the same for both.
# Usage: bench/startup.sh [build folder, default build] [runs, default 5]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
if [ -z "${ORVEL_IN_WINDOW_SESSION:-}" ]; then
  exec bash "$root/tests/window/run_in_session.sh" "$0" "$build" "$runs"
fi

now() { date +%s.%N; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Waits until the file holds the line; prints the seconds since the epoch at which it was written.
wait_for() {
  local file=$1 pattern=$2
  for _ in $(seq 600); do
    if line=$(grep -m1 -- "$pattern" "$file"); then echo "$line"; return 0; fi
    sleep 0.01
  done
  echo "bench: timed out waiting for $pattern" >&2
  return 1
}

# The console's log time stamp, 2026-01-02T03:04:05.678901Z, as seconds since the epoch.
stamp_seconds() { date -u -d "$(sed -E 's/^([0-9-]+)T([0-9:.]+)Z.*/\1 \2/' <<<"$1")" +%s.%N; }

measure_console() {
  local log=$ORVEL_SCRATCH/console.log start line
  rm -rf "$HOME/Library"  # every run is a first start: new keys, new identity
  start=$(now)
  NO_COLOR=1 ORVEL_LOG=platform::webview=debug "$build/bin/orveldeveloper" >"$log" 2>/dev/null &
  local pid=$!
  line=$(wait_for "$log" "command=apps_list answer=resolved")
  sleep 0.5
  echo "$(echo "$(stamp_seconds "$line") - $start" | bc -l) $(rss_kib $pid)"
  kill $pid; wait $pid 2>/dev/null || true
}

measure_minimal() {
  local log=$ORVEL_SCRATCH/minimal.log start line
  start=$(now)
  "$build/bench/bench-minimal-window" >"$log" 2>/dev/null &
  local pid=$!
  line=$(wait_for "$log" "^answered ")
  sleep 0.5
  echo "$(echo "${line#answered } - $start" | bc -l) $(rss_kib $pid)"
  kill $pid; wait $pid 2>/dev/null || true
}

console_time=0 console_rss=0 minimal_time=0 minimal_rss=0
measure_minimal >/dev/null; measure_console >/dev/null  # warm the caches for both
for run in $(seq "$runs"); do
  read -r t m <<<"$(measure_minimal)"; minimal_time=$(echo "$minimal_time + $t" | bc -l); minimal_rss=$((minimal_rss + m))
  read -r t m <<<"$(measure_console)"; console_time=$(echo "$console_time + $t" | bc -l); console_rss=$((console_rss + m))
  echo "run $run done"
done
printf 'start to answer: console %.3f s, minimal window %.3f s, ratio %.2f (goal <= 1.3)\n' \
  "$(echo "$console_time / $runs" | bc -l)" "$(echo "$minimal_time / $runs" | bc -l)" \
  "$(echo "$console_time / $minimal_time" | bc -l)"
printf 'resident memory: console %d KiB, minimal window %d KiB, ratio %.2f (goal <= 1.3)\n' \
  $((console_rss / runs)) $((minimal_rss / runs)) "$(echo "$console_rss / $minimal_rss" | bc -l)"
