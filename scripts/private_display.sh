# Sourced by the test scripts: start_private_display starts an Xvfb that only this run can reach
# and exports DISPLAY and XAUTHORITY for it; the server and its cookie go when the shell exits.
#
# The server takes a display number no other server or lock holds (-displayfd: it picks the
# number itself and tells it), and admits only clients that show its random cookie, which lives
# in a private directory. Another program on the machine that guesses the display number, or was
# about to start its own server there, is refused instead of sending its input to the tests.
#
# Inside a run that already has one (a script called by test.sh), it keeps that display.

start_private_display() {
  if [ -n "${TOLVAR_PRIVATE_DISPLAY:-}" ] && [ "${TOLVAR_PRIVATE_DISPLAY}" = "${DISPLAY:-}" ]; then
    return 0
  fi
  command -v Xvfb >/dev/null || { echo "private display: Xvfb is missing" >&2; return 1; }
  command -v xauth >/dev/null || { echo "private display: xauth is missing" >&2; return 1; }
  private_display_dir=$(mktemp -d "${TMPDIR:-/tmp}/tolvar-display.XXXXXX")
  trap stop_private_display EXIT
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server reads every cookie of its file whatever display it names; the clients' file gets
  # the real number once the server has chosen it.
  : >"$private_display_dir/server"
  : >"$private_display_dir/client"
  xauth -q -f "$private_display_dir/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
  # -noreset: without it the server resets whenever its last client leaves and refuses
  # connections meanwhile, which fails the next test's window at random.
  Xvfb -displayfd 3 -auth "$private_display_dir/server" -screen 0 1920x1080x24 -nolisten tcp -noreset \
    3>"$private_display_dir/number" >"$private_display_dir/log" 2>&1 &
  private_display_pid=$!
  local waited=0
  until [ -s "$private_display_dir/number" ]; do
    if ! kill -0 "$private_display_pid" 2>/dev/null || [ "$waited" -ge 300 ]; then
      echo "private display: Xvfb did not start:" >&2
      cat "$private_display_dir/log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  local number
  number=$(tr -dc 0-9 <"$private_display_dir/number")
  xauth -q -f "$private_display_dir/client" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
  export DISPLAY=":$number" XAUTHORITY="$private_display_dir/client" TOLVAR_PRIVATE_DISPLAY=":$number"
}

stop_private_display() {
  if [ -n "${private_display_pid:-}" ]; then
    kill "$private_display_pid" 2>/dev/null || true
    wait "$private_display_pid" 2>/dev/null || true
    private_display_pid=""
  fi
  if [ -n "${private_display_dir:-}" ]; then
    rm -rf "$private_display_dir"
    private_display_dir=""
  fi
}
