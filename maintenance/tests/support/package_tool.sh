#!/bin/sh
# A package tool for the tests, run in place of pkexec with its arguments. Like pkexec it
# serves only a caller that is still there: after a moment (pkexec asks polkit about
# the caller meanwhile) it checks that the process that started it is alive and still
# its parent, which holds only while the caller waits for it. Then it records its
# arguments in $HABIRO_TEST_TOOL_LOG, one line per run ("dead caller: ..." when the
# caller had gone). $HABIRO_TEST_TOOL_ERROR, when set, is written to stderr and the
# tool ends with 100, as apt-get does when it refuses. $HABIRO_TEST_TOOL_KEEP, when set,
# receives a copy of the file named by the last argument (the package being installed).
# $HABIRO_TEST_TOOL_LINGER, when set, leaves a process behind that holds the tool's
# standard error open for that many seconds (as a daemon a package starts would).
caller=$PPID
sleep 0.5
parent=$(awk '{ print $4 }' /proc/$$/stat)
if [ "$parent" != "$caller" ] || ! kill -0 "$caller" 2>/dev/null; then
  echo "Refusing to render service to dead parents." >&2
  echo "dead caller: $*" >> "$HABIRO_TEST_TOOL_LOG"
  exit 127
fi
echo "$*" >> "$HABIRO_TEST_TOOL_LOG"
for last in "$@"; do :; done
if [ -n "$HABIRO_TEST_TOOL_KEEP" ] && [ -f "$last" ]; then
  cp "$last" "$HABIRO_TEST_TOOL_KEEP"
fi
if [ -n "$HABIRO_TEST_TOOL_LINGER" ]; then
  sleep "$HABIRO_TEST_TOOL_LINGER" < /dev/null > /dev/null &
fi
if [ -n "$HABIRO_TEST_TOOL_ERROR" ]; then
  echo "$HABIRO_TEST_TOOL_ERROR" >&2
  exit 100
fi
exit 0
