#!/usr/bin/env bash
# Checks of vamoli-invoke from outside: output, exit status and texts of the framework.
set -u
tool=$1
# shellcheck source=../invoke/expect.sh
source "$(dirname "$0")/expect.sh"


expect log_line 0 $'[x] y\nnull' log_line '{"escopo":"x","mensagem":"y"}'
expect log_line_empty_scope 0 $'[] m\nnull' log_line '{"escopo":"","mensagem":"m"}'
expect syno_logout_missing_key 1 \
  'invalid args `allowInvalidCert` for command `syno_logout`: command syno_logout missing required key allowInvalidCert' \
  syno_logout '{"host":"h","port":1,"https":true,"sid":"s"}'
expect not_found 1 'Command Log_Line not found' Log_Line '{}'
expect no_window 1 'current webview is not a WebviewWindow' install_window_fixes '{}'

# "-" reads the arguments from standard input: a payload past the kernel's 128 KiB cap on one
# command-line argument must arrive whole, multi-byte characters included.
big=$(printf 'ação %.0s' {1..60000})
expect stdin_large 0 "[x] $big"$'\nnull' log_line - <<<"{\"escopo\":\"x\",\"mensagem\":\"$big\"}"
expect stdin_checked_like_argv 1 \
  'invalid args `allowInvalidCert` for command `syno_logout`: command syno_logout missing required key allowInvalidCert' \
  syno_logout - <<<'{"host":"h","port":1,"https":true,"sid":"s"}'
expect stdin_truncated 2 '' log_line - <<<'{"escopo":"x","mensagem":"y"'
expect stdin_trailing 2 '' log_line - <<<'{"escopo":"x","mensagem":"y"} {}'
expect stdin_empty 2 '' log_line - </dev/null
expect argv_not_json 2 '' log_line '{escopo}'
# A payload nested 60,000 deep is refused with a message, not a crash on the copy.
deep=$(printf '[%.0s' {1..60000}; printf ']%.0s' {1..60000})
expect stdin_nested_deep 2 '' log_line - <<<"{\"escopo\":\"x\",\"mensagem\":$deep}"
if "$tool" log_line - <<<"{\"escopo\":\"x\",\"mensagem\":$deep}" 2>&1 >/dev/null | grep -q 'nested too deeply'; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAIL stdin_nested_deep: no message"
fi

info=$("$tool" system_info '{}')
if [[ $info =~ ^\{\"totalMemBytes\":[1-9][0-9]*,\"cpuCount\":[0-9]+\}$ ]]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAIL system_info: $info"
fi

# --batch: one process for many calls, one answer line per call (sorted here: calls finish in any
# order), a line that is no call answered as such and the exit status telling of it. (log_line
# writes its own line to standard output too.)
batch=$(printf '%s\n' '{"id":1,"cmd":"log_line","args":{"escopo":"a","mensagem":"b"}}' \
  '{"id":2,"cmd":"Log_Line","args":{}}' 'not json' '{"id":3,"args":{}}' '{"id":"x","cmd":"system_info"}' |
  "$tool" --batch 2>/dev/null)
status=$?
answers=$(grep '^{' <<<"$batch" | sed -E 's/"totalMemBytes":[0-9]+,"cpuCount":[0-9]+/INFO/' | sort)
want=$(printf '%s\n' '{"id":1,"ok":true,"value":null}' '{"id":2,"ok":false,"error":"Command Log_Line not found"}' \
  '{"id":null,"ok":false,"error":"not JSON"}' '{"id":3,"ok":false,"error":"a call is {\"id\", \"cmd\", \"args\"}"}' \
  '{"id":"x","ok":true,"value":{INFO}}' | sort)
if [[ $status == 1 && $answers == "$want" ]]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); printf 'FAIL batch (%s)\n%s\n' "$status" "$batch"
fi

report
