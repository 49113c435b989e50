#!/usr/bin/env bash
# Requests per second and p99 latency of kolokord-server's HTTP side beside nginx serving the
# same folder with the shipped site, 100 concurrent clients each, in the same run (wrk).
# Usage: bench/content_server/bench_content_server.sh [build folder] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

bash "$root/content-server/make_sample_content.sh" "$work/content" >/dev/null
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

cat >"$work/server.conf" <<CONF
listen = 127.0.0.1
handshake_port = auto
http_port = auto
user = bench
password = bench
content = $work/content
CONF
"$build/content-server/kolokord-server" "$work/server.conf" >"$work/server.out" 2>/dev/null &
pids+=($!)

nginx_port=$(free_port)
htpasswd -cb "$work/htpasswd" bench bench 2>/dev/null
sed -e "s#listen 8080;#listen 127.0.0.1:$nginx_port;#" -e "s#/var/lib/kolokord-server/content#$work/content#" \
    -e "s#/etc/nginx/kolokord.htpasswd#$work/htpasswd#" "$root/content-server/nginx-site.conf" >"$work/site.conf"
cat >"$work/nginx.conf" <<CONF
user $(id -un);
daemon off;
worker_processes auto;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections 1024; }
http { access_log off; client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
       uwsgi_temp_path $work; scgi_temp_path $work; include $work/site.conf; }
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)

for _ in $(seq 100); do grep -q 'http port' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
server_port=$(grep -o 'http port [0-9]*' "$work/server.out" | awk '{print $3}')
sleep 0.5
auth="Authorization: Basic $(printf 'bench:bench' | base64)"
path=/zvonok/spisok.ini

run() {
    local name=$1 port=$2 out
    out=$(wrk -t2 -c100 -d"${seconds}s" --latency -H "$auth" "http://127.0.0.1:$port$path")
    printf '%-16s %10s req/s   p99 %s\n' "$name" "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
        "$(awk '$1 == "99%" {print $2}' <<<"$out")"
}
echo "GET $path, 100 connections, ${seconds}s each (goal: kolokord-server p99 within 2 x nginx)"
run kolokord-server "$server_port"
run nginx "$nginx_port"
