#!/usr/bin/env bash
# Runs a command on an X display of its own. Window tests run side by side; on one shared display
# their windows cover one another, and a covered window reads back black in a screenshot.
# Without Xvfb the command runs on whatever display there is. VLM_SCREEN (e.g. 1024x768) sets the
# display's size; 1366x768, the most common laptop screen, when unset.
set -u
command -v Xvfb >/dev/null 2>&1 || exec "$@"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
Xvfb -displayfd 3 -screen 0 "${VLM_SCREEN:-1366x768}x24" -nolisten tcp 3>"$tmp/display" 2>"$tmp/log" &
server=$!
for _ in $(seq 1 400); do
  if grep -q '^[0-9]' "$tmp/display" 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then cat "$tmp/log" >&2; echo "Xvfb did not start" >&2; exit 1; fi
  sleep 0.025
done
if ! grep -q '^[0-9]' "$tmp/display"; then kill "$server"; echo "Xvfb did not start in time" >&2; exit 1; fi
# A temporary folder of its own too: the window names files there after the template's path, and
# tests of one template run side by side.
mkdir "$tmp/tmp"
TMPDIR="$tmp/tmp" DISPLAY=":$(head -n1 "$tmp/display")" "$@"
status=$?
# A loaded machine once left the server deaf to the first signal: it gets five seconds, then KILL.
kill "$server" 2>/dev/null
for _ in $(seq 1 200); do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.025
done
kill -9 "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
