#!/usr/bin/env bash
# scripts/private_display.sh: its server admits a client holding the run's cookie and refuses one
# without it or with another cookie; two runs at once get two displays; the server and its cookie
# are gone once the run's shell has exited. Argument: the x11_connect program.
set -euo pipefail
connect=$1
command -v Xvfb >/dev/null && command -v xauth >/dev/null || { echo "no Xvfb or xauth: skipped"; exit 77; }
source scripts/private_display.sh
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# A display of its own even when the test runs inside test.sh's.
unset TOLVAR_PRIVATE_DISPLAY
start_private_display
"$connect" || fail "the holder of the cookie is refused on $DISPLAY"
other=$(mktemp -d)
: >"$other/wrong"
xauth -q -f "$other/wrong" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
: >"$other/empty"
for auth in "$other/empty" "$other/wrong" /nonexistent; do
  if XAUTHORITY=$auth "$connect" 2>/dev/null; then fail "a client with XAUTHORITY=$auth connects to $DISPLAY"; fi
done
rm -rf "$other"

# A second run beside the first: another number; when its shell exits, its server and cookie go.
first=$DISPLAY
second=$(bash -c 'source scripts/private_display.sh; unset TOLVAR_PRIVATE_DISPLAY; start_private_display
                  "$1" || exit 1; echo "$DISPLAY $XAUTHORITY $private_display_pid"' _ "$connect") ||
  fail "the second display did not start or admit its client"
read -r second_display second_auth second_pid <<<"$second"
[ "$second_display" != "$first" ] || fail "the second run took the first one's display $first"
for _ in $(seq 50); do kill -0 "$second_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$second_pid" 2>/dev/null; then fail "the second server outlived its run"; fi
[ ! -e "$second_auth" ] || fail "the second run's cookie outlived it"
"$connect" || fail "the first display went with the second run"

exit $failed
