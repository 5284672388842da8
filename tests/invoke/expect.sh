# Shared by the command-line tests of vamoli-invoke: source it with $tool set.
#   expect NAME WANT-STATUS WANT-STDOUT COMMAND [JSON-ARGS]
# counts the outcome in $passed and $failed; `report` prints the closing line and sets the status.
failed=0
passed=0

expect() {
  local name=$1 want_status=$2 want_out=$3
  shift 3
  local out status
  out=$("$tool" "$@" 2>/dev/null)
  status=$?
  if [[ $status == "$want_status" && $out == "$want_out" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  want (%s) %q\n  got  (%s) %q\n' "$name" "$want_status" "$want_out" "$status" "$out"
  fi
}

report() {
  echo "$passed passed, $failed failed"
  [[ $failed == 0 ]]
}
