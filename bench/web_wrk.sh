#!/usr/bin/env bash
# Requests per second of the web view over real sockets, with wrk: the server on one core
# (taskset) and on all of them, for the first page, a page deep in a sorted list, a search
# and the ranking, at each COUNT of generated applicants.
#   bench/web_wrk.sh [BUILD_DIR [COUNT...]]     (default build/bench, 100000 1000000)
# BUILD_DIR is a Release build with the benchmarks (make bench makes build/bench). wrk runs on
# cores of its own where there are enough, so that it does not take the server's.
set -euo pipefail
build=${1:-build/bench}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000)
program=$build/src/app/applicants
generator=$build/bench/generate_data
for tool in "$program" "$generator"; do
  [ -x "$tool" ] || { echo "web_wrk: no $tool; build it first (make bench)"; exit 1; }
done
command -v wrk >/dev/null || { echo "web_wrk: no wrk (scripts/install-deps.sh test)"; exit 1; }

cores=$(nproc)
duration=${WRK_DURATION:-5s}
work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the server (under `$@` as a prefix, e.g. taskset) and sets $server and $port.
start_server() {
  local data=$1
  shift
  "$@" "$program" --serve --quiet --listen 127.0.0.1:0 "$data" 2>"$work/stderr" &
  server=$!
  for _ in $(seq 600); do
    port=$(sed -n '1s|^listening on http://[^:]*:\([0-9]*\)/$|\1|p' "$work/stderr")
    [ -n "$port" ] && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  echo "web_wrk: the server did not start:"
  cat "$work/stderr"
  exit 1
}

stop_server() {
  kill -TERM "$server"
  wait "$server" || true
  server=
}

# One wrk run; prints its requests per second.
requests_per_second() {
  local url=$1 threads=$2 connections=$3 pin=$4
  $pin wrk -t"$threads" -c"$connections" -d"$duration" "$url" |
    sed -n 's/^Requests\/sec: *\([0-9.]*\)/\1/p'
}

if [ "$cores" -ge 4 ]; then
  client_pin="taskset -c 1-$((cores > 8 ? 4 : cores - 1))"
  client_threads=4
else
  client_pin=""
  client_threads=2
fi

printf '%-9s %-22s %12s %12s\n' count page "1 core" "all cores"
for n in "${counts[@]}"; do
  "$generator" "$work" "$n" >/dev/null
  data=$work/applicants_$n.dat
  pages=("first page|/" "deep sorted page|/?sort=surname&page=$((n / 50 * 9 / 10))"
         "search|/?q=%D0%98%D0%B2" "ranking|/ranking")
  declare -A one all
  start_server "$data" taskset -c 0
  for entry in "${pages[@]}"; do
    name=${entry%%|*}
    one[$name]=$(requests_per_second "http://127.0.0.1:$port${entry#*|}" "$client_threads" 16 "$client_pin")
  done
  stop_server
  start_server "$data"
  for entry in "${pages[@]}"; do
    name=${entry%%|*}
    all[$name]=$(requests_per_second "http://127.0.0.1:$port${entry#*|}" "$client_threads" 64 "")
  done
  stop_server
  for entry in "${pages[@]}"; do
    name=${entry%%|*}
    printf '%-9s %-22s %12s %12s\n' "$n" "$name" "${one[$name]}" "${all[$name]}"
  done
  unset one all
done
