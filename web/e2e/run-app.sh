#!/bin/sh
# Started by WebKitWebDriver in place of the program: runs it and records its
# exit status, so a test can check how the process ended.
"$VM_APP_BINARY" "$@"
status=$?
[ -n "$VM_EXIT_FILE" ] && echo "$status" >"$VM_EXIT_FILE"
exit "$status"
