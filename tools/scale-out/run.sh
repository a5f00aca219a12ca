#!/usr/bin/env bash
# Several tessaly-server instances over one PostgreSQL database behind HAProxy, all on loopback:
#
#   tools/scale-out/run.sh [start] [--instances N] [--port PORT] [--dir DIR] [--background]
#                          [--server PATH] [--web DIR | --no-web] [--rate-limit-scale N] [--no-fsync]
#   tools/scale-out/run.sh stop DIR
#
# In the foreground Ctrl-C stops everything it started. With --background it returns once every
# piece answers, leaving DIR/scale-out.json (URLs, ports, PIDs, each instance's command line) for
# tests and benchmarks, which end the arrangement with `run.sh stop DIR`. A DIR given again reuses
# its database. Without --dir a temporary folder is used and removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

die() {
  echo "scale-out: $*" >&2
  exit 1
}

usage() {
  sed -n '4,6p' "$0" | sed 's/^# \{0,3\}//' >&2
  exit 2
}

# ---- what the pieces are and where they live ----

pg_bin() {
  if [[ -n ${TESSALY_PG_BIN:-} ]]; then
    echo "$TESSALY_PG_BIN"
    return
  fi
  local best="" dir
  for dir in /usr/lib/postgresql/*/bin; do
    [[ -x $dir/initdb && -x $dir/pg_ctl ]] || continue
    if [[ -z $best ]] || (($(basename "$(dirname "$dir")") > $(basename "$(dirname "$best")"))); then
      best=$dir
    fi
  done
  echo "$best"
}

# PostgreSQL refuses to run as root: its programs then run as the user postgres.
as_pg() {
  if ((EUID == 0)); then runuser -u postgres -- "$@"; else "$@"; fi
}

# String(): a bare number comes out coloured where FORCE_COLOR is set, as under test runners.
free_port() {
  node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(String(s.address().port));s.close()})"
}

answers() {
  curl -fsS -o /dev/null --max-time 2 "$1/api/v1/settings/public" 2>/dev/null
}

# wait_for URL PID NAME LOG: until URL answers, or fails when PID has ended or 20 s have passed.
wait_for() {
  local url=$1 pid=$2 name=$3 log=$4 i
  for i in $(seq 1 200); do
    answers "$url" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "scale-out: $name exited; the end of $log:" >&2
      tail -n 20 "$log" >&2 || true
      return 1
    fi
    sleep 0.1
  done
  echo "scale-out: $name does not answer at $url after 20 s; see $log" >&2
  return 1
}

# True when PID is still the process the arrangement in DIR started (a PID may have been reused).
ours() {
  local pid=$1 dir=$2
  [[ $pid =~ ^[0-9]+$ ]] && [[ -r /proc/$pid/cmdline ]] &&
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$dir"
}

# ---- stop ----

stop_arrangement() {
  local dir=$1 file pid pgdata pids=()
  [[ -d $dir ]] || die "no arrangement in $dir"
  dir=$(cd "$dir" && pwd)
  for file in "$dir"/haproxy.pid "$dir"/instance-*.pid; do
    [[ -f $file ]] || continue
    pid=$(<"$file")
    if ours "$pid" "$dir"; then
      kill "$pid" 2>/dev/null || true
      pids+=("$pid")
    fi
    rm -f "$file"
  done
  # Instances finish their requests on SIGTERM; one that takes longer than 10 s is killed.
  for _ in $(seq 1 100); do
    local alive=()
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
    ((${#alive[@]})) || break
    pids=("${alive[@]}")
    sleep 0.1
  done
  for pid in "${pids[@]}"; do
    if ours "$pid" "$dir"; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  if [[ -f $dir/postgres.dir ]]; then
    pgdata="$(<"$dir/postgres.dir")/data"
    if [[ -f $pgdata/postmaster.pid ]]; then
      as_pg "$(pg_bin)/pg_ctl" -D "$pgdata" -m fast -w stop >/dev/null 2>&1 || true
    fi
  fi
  rm -f "$dir/scale-out.json" "$dir/haproxy.sock"
}

if [[ ${1:-} == stop ]]; then
  [[ $# -eq 2 ]] || usage
  stop_arrangement "$2"
  echo "scale-out: stopped the arrangement in $2"
  exit 0
fi
[[ ${1:-} == start ]] && shift

# ---- start ----

instances=2
port=""
dir=""
background=0
server=${TESSALY_SERVER:-$root/build/service/tessaly-server}
web=$root/web/dist
rate_scale=1
no_fsync=0
while (($#)); do
  case $1 in
    --instances) instances=${2:-}; shift 2 ;;
    --port) port=${2:-}; shift 2 ;;
    --dir) dir=${2:-}; shift 2 ;;
    --background) background=1; shift ;;
    --server) server=${2:-}; shift 2 ;;
    --web) web=${2:-}; shift 2 ;;
    --no-web) web=""; shift ;;
    --rate-limit-scale) rate_scale=${2:-}; shift 2 ;;
    --no-fsync) no_fsync=1; shift ;;
    -h | --help) usage ;;
    *) echo "scale-out: unknown argument $1" >&2; usage ;;
  esac
done
[[ $instances =~ ^[1-3]$ ]] || die "--instances takes 1, 2 or 3"
[[ -z $port || $port =~ ^[0-9]+$ ]] || die "--port takes a port number"
[[ $rate_scale =~ ^[0-9]+$ ]] || die "--rate-limit-scale takes a whole number"

# Every piece is looked for before anything starts.
pgbin=$(pg_bin)
[[ -n $pgbin && -x $pgbin/initdb && -x $pgbin/pg_ctl && -x $pgbin/psql ]] ||
  die "PostgreSQL server programs not found (install the Debian package postgresql, or set TESSALY_PG_BIN)"
haproxy=${TESSALY_HAPROXY:-$(command -v haproxy || echo /usr/sbin/haproxy)}
[[ -x $haproxy ]] || die "haproxy not found (install the Debian package haproxy, or set TESSALY_HAPROXY)"
[[ -x $server ]] || die "$server not found; build it with: tools/build.sh server"
[[ -z $web || -f $web/index.html ]] || die "$web/index.html not found; build the interface with: tools/build.sh wasm web (or pass --web DIR, or --no-web)"
command -v node >/dev/null || die "node not found"
command -v curl >/dev/null || die "curl not found"
if ((EUID == 0)); then
  id postgres >/dev/null 2>&1 || die "running as root needs the user postgres (Debian's postgresql package makes it)"
fi

temporary=0
if [[ -z $dir ]]; then
  dir=$(mktemp -d /tmp/tessaly-scale-XXXXXX)
  chmod 755 "$dir"
  temporary=1
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
[[ -z $web ]] || web=$(cd "$web" && pwd)
[[ -f $dir/scale-out.json ]] && die "$dir already holds a running arrangement; stop it with: $0 stop $dir"
mkdir -p "$dir/data"

started=0
cleanup() {
  local status=$?
  trap - INT TERM EXIT
  if ((started)); then
    stop_arrangement "$dir" || true
    if ((temporary)); then
      rm -rf "$dir"
      [[ -n ${pgdir:-} && $pgdir != "$dir"/* ]] && rm -rf "$pgdir"
    fi
    echo "scale-out: stopped"
  fi
  exit "$status"
}
trap cleanup INT TERM EXIT
started=1

# The cluster: its socket must be reachable by the user postgres and its path short (a Unix
# socket's name is at most 107 bytes), else it lives in a folder of its own under /tmp.
if [[ -f $dir/postgres.dir && -d $(<"$dir/postgres.dir")/data ]]; then
  pgdir=$(<"$dir/postgres.dir")
else
  pgdir=$dir/pg
  mkdir -p "$pgdir"
  if ((EUID == 0)); then chown postgres: "$pgdir"; fi
  if ((${#pgdir} > 80)) || ! as_pg test -w "$pgdir"; then
    rmdir "$pgdir"
    pgdir=$(mktemp -d /tmp/tessaly-scale-pg-XXXXXX)
    if ((EUID == 0)); then chown postgres: "$pgdir"; fi
  fi
  echo "$pgdir" >"$dir/postgres.dir"
fi
pgdata=$pgdir/data
if [[ ! -f $pgdata/PG_VERSION ]]; then
  as_pg "$pgbin/initdb" -D "$pgdata" -A trust -E UTF8 --no-locale -U postgres \
    >"$dir/postgres-setup.log" 2>&1 || { tail -n 20 "$dir/postgres-setup.log" >&2; die "initdb failed"; }
fi
pgport=$(free_port)
settings="-c synchronous_commit=off -c max_connections=200"
((no_fsync)) && settings+=" -c fsync=off -c full_page_writes=off"
as_pg "$pgbin/pg_ctl" -D "$pgdata" -l "$pgdir/server.log" -w -t 60 \
  -o "-p $pgport -k $pgdir -c listen_addresses=127.0.0.1 $settings" start \
  >>"$dir/postgres-setup.log" 2>&1 || { tail -n 20 "$pgdir/server.log" >&2; die "PostgreSQL did not start"; }
psql=("$pgbin/psql" -X -q -h "$pgdir" -p "$pgport" -U postgres)
if [[ -z $("${psql[@]}" -d postgres -Atc "SELECT 1 FROM pg_database WHERE datname = 'tessaly'") ]]; then
  "${psql[@]}" -d postgres -c "CREATE DATABASE tessaly" >/dev/null
fi
db_url="postgresql:///tessaly?host=$pgdir&port=$pgport&user=postgres"

# The instances share the data folder as well: mail from any of them lands in one outbox.
ports=()
argvs=()
for i in $(seq 1 "$instances"); do
  p=$(free_port)
  ports+=("$p")
  argv=("$server" --listen "127.0.0.1:$p" --data "$dir/data" --db "$db_url" --web "$web"
    --rate-limit-scale "$rate_scale")
  argvs+=("$(printf '%s\n' "${argv[@]}" | jq -R . | jq -sc .)")
  # setsid: a background arrangement outlives this script and the terminal's Ctrl-C.
  setsid "${argv[@]}" >"$dir/instance-$i.log" 2>&1 </dev/null &
  echo $! >"$dir/instance-$i.pid"
  # The first creates the schema; the others then start together.
  if ((i == 1)); then wait_for "http://127.0.0.1:$p" $! "instance 1" "$dir/instance-1.log"; fi
done
for i in $(seq 2 "$instances"); do
  wait_for "http://127.0.0.1:${ports[i - 1]}" "$(<"$dir/instance-$i.pid")" "instance $i" "$dir/instance-$i.log"
done

[[ -n $port ]] || port=$(free_port)
{
  cat <<EOF
# Written by tools/scale-out/run.sh; rewritten at every start.
global
    maxconn 2000
    stats socket $dir/haproxy.sock mode 600 level admin

defaults
    mode http
    timeout connect 2s
    timeout client 60s
    timeout server 60s
    # An upgraded WebSocket is a tunnel: idle channels are kept alive by the service's pings.
    timeout tunnel 1h
    timeout http-request 30s
    # A request refused at connect (an instance that is down) goes to another instance; one the
    # instance has received is never sent twice.
    retries 2
    option redispatch 1

frontend tessaly
    bind 127.0.0.1:$port
    # The service keys rate limits on the connection's address; the header is for logs and
    # whatever reads it later, so a client's own copy is never passed on.
    http-request del-header X-Forwarded-For
    option forwardfor
    default_backend instances

backend instances
    balance roundrobin
    option httpchk GET /api/v1/settings/public
    http-check expect status 200
    default-server check inter 1s fall 2 rise 1
EOF
  for i in $(seq 1 "$instances"); do
    echo "    server i$i 127.0.0.1:${ports[i - 1]}"
  done
} >"$dir/haproxy.cfg"
"$haproxy" -c -f "$dir/haproxy.cfg" >"$dir/haproxy.log" 2>&1 || { cat "$dir/haproxy.log" >&2; die "the generated $dir/haproxy.cfg does not check"; }
setsid "$haproxy" -db -f "$dir/haproxy.cfg" >>"$dir/haproxy.log" 2>&1 </dev/null &
echo $! >"$dir/haproxy.pid"
wait_for "http://127.0.0.1:$port" "$(<"$dir/haproxy.pid")" "haproxy" "$dir/haproxy.log"

{
  echo "{"
  echo "  \"dir\": $(jq -Rn --arg v "$dir" '$v'),"
  echo "  \"balancer\": {\"url\": \"http://127.0.0.1:$port\", \"port\": $port, \"pid\": $(<"$dir/haproxy.pid"), \"admin_socket\": $(jq -Rn --arg v "$dir/haproxy.sock" '$v')},"
  echo "  \"postgres\": {\"url\": $(jq -Rn --arg v "$db_url" '$v'), \"socket_dir\": $(jq -Rn --arg v "$pgdir" '$v'), \"port\": $pgport, \"pid\": $(head -n 1 "$pgdata/postmaster.pid"), \"bin\": $(jq -Rn --arg v "$pgbin" '$v')},"
  echo "  \"data\": $(jq -Rn --arg v "$dir/data" '$v'),"
  echo "  \"instances\": ["
  for i in $(seq 1 "$instances"); do
    sep=","
    ((i == instances)) && sep=""
    echo "    {\"name\": \"i$i\", \"url\": \"http://127.0.0.1:${ports[i - 1]}\", \"port\": ${ports[i - 1]}, \"pid\": $(<"$dir/instance-$i.pid"), \"log\": $(jq -Rn --arg v "$dir/instance-$i.log" '$v'), \"argv\": ${argvs[i - 1]}}$sep"
  done
  echo "  ]"
  echo "}"
} >"$dir/scale-out.json.tmp"
mv "$dir/scale-out.json.tmp" "$dir/scale-out.json"

echo "scale-out: balancer  http://127.0.0.1:$port/"
for i in $(seq 1 "$instances"); do
  echo "scale-out: instance  http://127.0.0.1:${ports[i - 1]}/  (i$i, log $dir/instance-$i.log)"
done
echo "scale-out: database  $db_url"

if ((background)); then
  started=0
  echo "scale-out: running in the background; $dir/scale-out.json; stop with: $0 stop $dir"
  exit 0
fi
echo "scale-out: Ctrl-C stops everything started here"
# Wait until interrupted or until haproxy ends; the instances restarting is fine.
while kill -0 "$(<"$dir/haproxy.pid")" 2>/dev/null; do sleep 1; done
die "haproxy ended; see $dir/haproxy.log"
