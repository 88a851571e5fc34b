#!/bin/sh
# WebKitGTK 6.0 runs web content only in its sandbox, from /usr/bin/bwrap whatever PATH says.
# Where bubblewrap cannot create its namespaces, the program says so in one line and ends with
# status 101 before any web process (WebKit itself would stop it with SIGTRAP); where the user
# has turned WebKit's sandbox off, it shows its window and says that web content runs without
# it. A refusing bwrap is bound over /usr/bin/bwrap in a mount namespace of the test's own, which
# needs root. Usage: sandbox_refused.sh PROGRAM
set -eu
program=$1
name=$(basename "$program")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '#!/bin/sh\necho "bwrap: No permissions to create a new namespace" >&2\nexit 1\n' >"$dir/bwrap"
chmod +x "$dir/bwrap"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
in_namespace() {
  unshare -m sh -c 'mount --bind "$1" /usr/bin/bwrap && shift && exec "$@"' sh "$dir/bwrap" "$@"
}
# The program's own lines, without what the session's services print.
own_lines() { grep "^$name: " "$1" || true; }

status=0
in_namespace timeout 60 "$program" 2>"$dir/refused" || status=$?
[ "$status" -eq 101 ] || fail "refused sandbox: status $status, not 101"
expected="$name: web content cannot start: WebKitGTK 6.0 runs it only in its sandbox, and bubblewrap cannot create namespaces here (bwrap: No permissions to create a new namespace)"
[ "$(own_lines "$dir/refused")" = "$expected" ] || fail "refused sandbox said: $(own_lines "$dir/refused")"

# Started as one command, so that the process waited for is the program itself.
WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 unshare -m sh -c \
  'mount --bind "$1" /usr/bin/bwrap && exec "$2"' sh "$dir/bwrap" "$program" 2>"$dir/off" &
pid=$!
if ! timeout 60 xdotool search --sync --onlyvisible --name Quenmoor >/dev/null; then
  fail "no window with the sandbox turned off"
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "sandbox turned off: status $status, not 0"
expected="$name: web content runs without a sandbox: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"
[ "$(own_lines "$dir/off")" = "$expected" ] || fail "sandbox turned off said: $(own_lines "$dir/off")"

[ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || { cat "$dir/refused" "$dir/off" >&2; exit 1; }
