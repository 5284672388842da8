#!/usr/bin/env bash
# The secret and network commands through vamoli-invoke, from outside: run under a Secret
# Service of its own (tests/native/secure_store/with_keyring.sh) and against loopback only.
set -u
tool=$1
failed=0
passed=0

check() {  # name, want-status, stdout pattern (bash regex), command args...
  local name=$1 want_status=$2 pattern=$3
  shift 3
  local out status
  out=$("$tool" "$@" 2>/dev/null)
  status=$?
  if [[ $status == "$want_status" && $out =~ $pattern ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  want (%s) %s\n  got  (%s) %q\n' "$name" "$want_status" "$pattern" "$status" "$out"
  fi
}

closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
refused='error sending request ↳ tcp connect error ↳ connection refused \(os error 111\)'

check set 0 '^null$' secret_set '{"key":"session.current","value":"a\u0000b"}'
check get 0 '^"a\\u0000b"$' secret_get '{"key":"session.current"}'
check delete 0 '^null$' secret_delete '{"key":"session.current"}'
check get_deleted 0 '^null$' secret_get '{"key":"session.current"}'
check bad_key 1 '^Identificador de segredo inválido\.$' secret_get '{"key":"sessão"}'
check probe_scheme 1 '^URL inválida para sondagem$' net_probe '{"url":"HTTP://127.0.0.1/"}'
check probe_refused 0 "^\\{\"url\":\"http://127.0.0.1:$closed/api/health\",\"ok\":false,\"status\":null,\"elapsedMs\":[0-9]+,\"errorChain\":\\[\"error sending request\",\"tcp connect error\",\"connection refused \\(os error 111\\)\"\\],\"kind\":\"recusada\"\\}$" \
  net_probe "{\"url\":\"http://127.0.0.1:$closed/api/health\",\"semProxy\":true}"
check fetch_scheme 1 '^URL inválida$' api_fetch '{"method":"GET","url":"ftp://x","headers":{}}'
check fetch_refused 1 "^$refused \\| com proxy do sistema: $refused$" \
  api_fetch "{\"method\":\"GET\",\"url\":\"http://127.0.0.1:$closed/\",\"headers\":{}}"
check matrix_scheme 1 '^URL inválida para o teste$' net_matrix '{"url":"127.0.0.1"}'
check matrix_refused 0 '^\[(\{"rotulo":"[^"]+","http1Only":(true|false),"semProxy":(true|false),"tentativas":1,"falhas":1,"mediaMs":0,"primeiroErro":"\[recusada\] [^"]+"\},?){4}\]$' \
  net_matrix "{\"url\":\"http://127.0.0.1:$closed/\",\"repeticoes\":0}"

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
