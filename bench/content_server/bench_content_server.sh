#!/usr/bin/env bash
# Requests per second, median and p99 latency, and every failed request of kolokord-server's HTTP
# side beside nginx serving the same folder with the shipped site, at 100 and at 1,000 concurrent
# connections, in the same run (wrk). Goal: kolokord-server's p99 within 2 x nginx's, and no
# request failed or timed out on either. Exits 1 when the goal is missed.
# Usage: bench/content_server/bench_content_server.sh [build folder] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

# 1,000 connections are 1,000 descriptors in wrk and in each server.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
(($(ulimit -n) >= 2200)) || { echo "ulimit -n is $(ulimit -n): 1,000 connections need about 2,200" >&2; exit 2; }

bash "$root/content-server/make_sample_content.sh" "$work/content" >/dev/null
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# wrk connects from one address: the per-address bound is lifted to let it open 1,000.
cat >"$work/server.conf" <<CONF
listen = 127.0.0.1
handshake_port = auto
http_port = auto
user = bench
password = bench
content = $work/content
http_max_connections = 2000
max_per_address = 2000
$( (($(id -u) == 0)) && echo "run_as = root")
CONF
"$build/content-server/kolokord-server" "$work/server.conf" >"$work/server.out" 2>/dev/null &
pids+=($!)

# The same password check as the server's (a comparison of the plain text): nginx's {PLAIN}
# scheme, not apr1-MD5, whose thousand rounds a request would double nginx's cost. One worker:
# wrk's two threads have the machine's two cores to share with it already.
nginx_port=$(free_port)
printf 'bench:{PLAIN}bench\n' >"$work/htpasswd"
# A backlog as deep as the server's: 1,000 connections arrive at once, and nginx's default (511)
# would have some wait for retransmitted handshakes.
sed -e "s#listen 8080;#listen 127.0.0.1:$nginx_port backlog=4096;#" -e "s#/var/lib/kolokord-server/content#$work/content#" \
    -e "s#/etc/nginx/kolokord.htpasswd#$work/htpasswd#" "$root/content-server/nginx-site.conf" >"$work/site.conf"
cat >"$work/nginx.conf" <<CONF
user $(id -un);
daemon off;
worker_processes 1;
worker_rlimit_nofile 8192;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections 4096; }
http { access_log off; client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
       uwsgi_temp_path $work; scgi_temp_path $work; include $work/site.conf; }
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)

for _ in $(seq 100); do grep -q 'http port' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
server_port=$(grep -o 'http port [0-9]*' "$work/server.out" | awk '{print $3}')
[[ -n "$server_port" ]] || { echo "kolokord-server did not start" >&2; exit 2; }
sleep 0.5
auth="Authorization: Basic $(printf 'bench:bench' | base64)"
path=/zvonok/spisok.ini
# Both must answer the bench's request with 200 before their figures mean anything.
for port in "$server_port" "$nginx_port"; do
    code=$(curl -s -o /dev/null -w '%{http_code}' -H "$auth" "http://127.0.0.1:$port$path")
    [[ "$code" == 200 ]] || { echo "port $port answers $code, not 200" >&2; exit 2; }
done

# Milliseconds from wrk's "1.23ms", "456.00us" or "2.01s".
to_ms() { awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0;
                                 else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'; }

failed_any=0
# run NAME PORT CONNECTIONS: prints one line and sets p99_ms and failed.
run() {
    local name=$1 port=$2 connections=$3 out rps p50 p99 errors non2xx requests
    # A 30 s timeout: a slow answer is a slow answer in the figures, not silently dropped.
    out=$(wrk -t2 -c"$connections" -d"${seconds}s" --timeout 30s --latency -H "$auth" "http://127.0.0.1:$port$path")
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    requests=$(awk '/requests in/ {print $1}' <<<"$out")
    p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    errors=$(grep -o 'Socket errors:.*' <<<"$out" || echo 'Socket errors: none')
    non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
    non2xx=${non2xx:-0}
    p99_ms=$(to_ms "$p99")
    failed=$(awk -v e="$errors" -v n="$non2xx" 'BEGIN { s = n; c = split(e, f, /[ ,]+/);
                 for (i = 1; i <= c; ++i) if (f[i] ~ /^[0-9]+$/) s += f[i]; print s }')
    printf '  %-16s %9s req/s  %8s requests  p50 %9s  p99 %9s  failed %s (%s, non-2xx %s)\n' "$name" "$rps" \
        "$requests" "$p50" "$p99" "$failed" "$errors" "$non2xx"
    ((failed == 0)) || failed_any=1
}

echo "GET $path, ${seconds}s per run, wrk -t2 --timeout 30s; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
verdict=0
for connections in 100 1000; do
    echo "$connections connections:"
    failed_any=0
    run kolokord-server "$server_port" "$connections"
    server_p99=$p99_ms
    sleep 1
    run nginx "$nginx_port" "$connections"
    nginx_p99=$p99_ms
    sleep 1
    ratio=$(awk -v a="$server_p99" -v b="$nginx_p99" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    met=$(awk -v r="$ratio" -v f="$failed_any" 'BEGIN { print (r <= 2 && f == 0) ? "met" : "MISSED" }')
    printf '  p99 kolokord-server / nginx = %s (goal <= 2 and no failed request): %s\n' "$ratio" "$met"
    [[ "$met" == met ]] || verdict=1
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$verdict"
