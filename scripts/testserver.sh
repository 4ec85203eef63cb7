# A private Firebird server on 127.0.0.1 for the database tests (sourced by
# scripts/test). It runs Debian's firebird3.0-server binary directly, not as
# the system service, with its own configuration, security database and lock
# folder under /tmp/orv-fbserver.*; the account ORV gets a generated password.
# Exports ORV_TEST_SERVER ("127.0.0.1/PORT") and ORV_DB_PASSWORD.

ORV_TS_DIR=""
ORV_TS_PID=""

# True when something listens on 127.0.0.1 or any address at port $1.
_orv_ts_listening() {
  local hex
  hex=$(printf '%04X' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v p=":$hex" 'NR>1 && $4=="0A" && substr($2, length($2)-4)==p {f=1} END {exit !f}'
}

# Stops servers left behind by an earlier run whose test script is gone (a
# killed run); servers of runs still going are left alone.
_orv_ts_reap_stale() {
  local d pid owner
  for d in /tmp/orv-fbserver.*; do
    if [ ! -d "$d" ] || [ ! -O "$d" ]; then continue; fi
    owner=$(cat "$d/owner" 2>/dev/null || true)
    if [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null; then continue; fi
    pid=$(cat "$d/pid" 2>/dev/null || true)
    if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null || true)" = "$_ORV_TS_BIN" ]; then
      kill "$pid" 2>/dev/null || true
      sleep 1
    fi
    rm -rf "$d"
  done
}

_ORV_TS_BIN=/usr/sbin/firebird

orv_start_test_server() {
  local libdir isql port tries pass
  if [ ! -x "$_ORV_TS_BIN" ]; then
    echo "testserver: $_ORV_TS_BIN missing; the server tests are skipped" >&2
    return 0
  fi
  libdir=$(ls -d /usr/lib/*/firebird/3.0 2>/dev/null | head -n1 || true)
  isql=$(command -v isql-fb || true)
  if [ -z "$libdir" ] || [ -z "$isql" ]; then
    echo "testserver: Firebird 3.0 files or isql-fb missing; the server tests are skipped" >&2
    return 0
  fi
  _orv_ts_reap_stale

  ORV_TS_DIR=$(mktemp -d /tmp/orv-fbserver.XXXXXX)
  mkdir -p "$ORV_TS_DIR/root" "$ORV_TS_DIR/lock"
  echo "$$" > "$ORV_TS_DIR/owner"
  local f
  for f in plugins intl UDF lib firebird.msg plugins.conf fbtrace.conf; do
    if [ -e "$libdir/$f" ]; then ln -s "$libdir/$f" "$ORV_TS_DIR/root/$f"; fi
  done
  printf 'security.db = %s/security3.fdb\n' "$ORV_TS_DIR" > "$ORV_TS_DIR/root/databases.conf"
  pass=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')

  # The security database with the account ORV, made by the embedded engine
  # under the private configuration before the server opens it.
  _orv_ts_conf 3050
  if ! printf "CREATE DATABASE '%s/security3.fdb' USER 'SYSDBA';\n" "$ORV_TS_DIR" |
      FIREBIRD="$ORV_TS_DIR/root" FIREBIRD_LOCK="$ORV_TS_DIR/lock" "$isql" -q >"$ORV_TS_DIR/setup.log" 2>&1 ||
     ! printf "CREATE USER ORV PASSWORD '%s';\nGRANT CREATE DATABASE TO USER ORV;\nCOMMIT;\n" "$pass" |
      FIREBIRD="$ORV_TS_DIR/root" FIREBIRD_LOCK="$ORV_TS_DIR/lock" \
      "$isql" -q -bail -user SYSDBA "$ORV_TS_DIR/security3.fdb" >>"$ORV_TS_DIR/setup.log" 2>&1; then
    echo "testserver: cannot prepare the security database:" >&2
    cat "$ORV_TS_DIR/setup.log" >&2
    rm -rf "$ORV_TS_DIR"; ORV_TS_DIR=""
    return 1
  fi

  for tries in 1 2 3 4 5 6 7 8 9 10; do
    port=$(( 20000 + (RANDOM % 20000) ))
    if _orv_ts_listening "$port"; then continue; fi
    _orv_ts_conf "$port"
    FIREBIRD="$ORV_TS_DIR/root" FIREBIRD_LOCK="$ORV_TS_DIR/lock" \
      "$_ORV_TS_BIN" >"$ORV_TS_DIR/server.log" 2>&1 </dev/null &
    ORV_TS_PID=$!
    echo "$ORV_TS_PID" > "$ORV_TS_DIR/pid"
    local waited
    for waited in $(seq 1 50); do
      if _orv_ts_listening "$port"; then break; fi
      if ! kill -0 "$ORV_TS_PID" 2>/dev/null; then break; fi
      sleep 0.2
    done
    if kill -0 "$ORV_TS_PID" 2>/dev/null && _orv_ts_listening "$port"; then
      export ORV_TEST_SERVER="127.0.0.1/$port"
      export ORV_DB_PASSWORD="$pass"
      echo "testserver: Firebird server on $ORV_TEST_SERVER (pid $ORV_TS_PID)"
      return 0
    fi
    kill "$ORV_TS_PID" 2>/dev/null || true
    wait "$ORV_TS_PID" 2>/dev/null || true
    ORV_TS_PID=""
  done
  echo "testserver: the server did not start:" >&2
  cat "$ORV_TS_DIR/server.log" >&2
  rm -rf "$ORV_TS_DIR"; ORV_TS_DIR=""
  return 1
}

# firebird.conf of the private server for port $1.
_orv_ts_conf() {
  cat > "$ORV_TS_DIR/root/firebird.conf" <<EOF
RemoteServicePort = $1
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $ORV_TS_DIR/security3.fdb
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
ServerMode = Super
GuardianOption = 0
UdfAccess = None
EOF
}

orv_stop_test_server() {
  if [ -n "$ORV_TS_PID" ]; then
    kill "$ORV_TS_PID" 2>/dev/null || true
    local i
    for i in $(seq 1 50); do
      if ! kill -0 "$ORV_TS_PID" 2>/dev/null; then break; fi
      sleep 0.2
    done
    kill -9 "$ORV_TS_PID" 2>/dev/null || true
    ORV_TS_PID=""
  fi
  if [ -n "$ORV_TS_DIR" ]; then rm -rf "$ORV_TS_DIR"; fi
  ORV_TS_DIR=""
  unset ORV_TEST_SERVER ORV_DB_PASSWORD
}
