#!/usr/bin/env bash
# Requests per second, median and p99 latency, and every failed request of kolokord-server's HTTP
# side beside nginx serving the same folder with the shipped site, at 100 and at 1,000 concurrent
# connections (wrk). The two take turns, round after round (server, nginx, server as shipped, then
# again), pinned to the same cores with as many workers each, and each figure is the median of the
# rounds. Goal: kolokord-server's p99 within 2 x nginx's; a request that failed or timed out on
# either is a FAILED line. The server as shipped (its per-address bound not raised, so wrk's one
# address is held to it) is a row beside them without a goal. Each goal prints one line of the
# benchmarks' shape (figure, peer, ratio, goal, met / NOT MET); a missed goal or a failure exits 1.
# Usage: bench/content_server/bench_content_server.sh [build folder] [seconds per run] [rounds]
#   (10 s, 3 rounds; KK_BENCH_CORES picks the cores both run on, taskset's list, all by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
rounds=${3:-3}
online=$(getconf _NPROCESSORS_ONLN)
cores=${KK_BENCH_CORES:-0-$((online - 1))}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

goals_met=0
goals_missed=0
failures=0
failed() {
    echo "FAILED $1"
    failures=$((failures + 1))
}
finish() {
    local code=$(((goals_missed + failures) > 0 ? 1 : 0))
    echo "summary: $((goals_met + goals_missed)) goals, $goals_met met, $goals_missed NOT MET; $failures FAILED; exit $code"
    exit "$code"
}

# 1,000 connections are 1,000 descriptors in wrk and in each server.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
(($(ulimit -n) >= 2200)) || { failed "ulimit -n is $(ulimit -n): 1,000 connections need about 2,200"; finish; }

bash "$root/content-server/make_sample_content.sh" "$work/content" >/dev/null
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The server's HTTP side: one accepting thread, one event loop and a worker per processor (2 to 8,
# by the processors online, whatever the affinity), as file_service.cpp sets them.
workers=$((online < 2 ? 2 : online > 8 ? 8 : online))
# Its bounds as shipped, read from the code that holds them.
shipped_bound() { awk -v k="$1" '$0 ~ "int " k " = " { gsub(/;/, "", $4); print $4 }' "$root/content-server/server_config.h"; }
shipped_max=$(shipped_bound httpMaxConnections)
shipped_per_address=$(shipped_bound maxPerAddress)

# start_server NAME [extra configuration lines]: starts kolokord-server pinned to the cores and
# sets server_port.
start_server() {
    local name=$1 extra=${2:-}
    cat >"$work/$name.conf" <<CONF
listen = 127.0.0.1
handshake_port = auto
http_port = auto
user = bench
password = bench
content = $work/content
$extra
$( (($(id -u) == 0)) && echo "run_as = root")
CONF
    taskset -c "$cores" "$build/content-server/kolokord-server" "$work/$name.conf" >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    for _ in $(seq 100); do grep -q 'http port' "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
    server_port=$(grep -o 'http port [0-9]*' "$work/$name.out" | awk '{print $3}')
    [[ -n "$server_port" ]] || { failed "kolokord-server ($name) did not start: $(cat "$work/$name.err")"; finish; }
}

# wrk connects from one address: the tuned server's per-address bound is raised to let it open
# 1,000, and its connection bound above that; the shipped one keeps both as shipped.
start_server tuned "http_max_connections = 2000
max_per_address = 2000"
tuned_port=$server_port
tuned_pid=${pids[-1]}
start_server shipped
shipped_port=$server_port

# The same password check as the server's (a comparison of the plain text): nginx's {PLAIN}
# scheme, not apr1-MD5, whose thousand rounds a request would double nginx's cost. As many worker
# processes as the server has HTTP workers, on the same cores.
nginx_port=$(free_port)
printf 'bench:{PLAIN}bench\n' >"$work/htpasswd"
# A backlog as deep as the server's (4096): 1,000 connections arrive at once, and nginx's default
# (511) would have some wait for retransmitted handshakes.
sed -e "s#listen 8080;#listen 127.0.0.1:$nginx_port backlog=4096;#" -e "s#/var/lib/kolokord-server/content#$work/content#" \
    -e "s#/etc/nginx/kolokord.htpasswd#$work/htpasswd#" "$root/content-server/nginx-site.conf" >"$work/site.conf"
nginx_connections=4096
cat >"$work/nginx.conf" <<CONF
user $(id -un);
daemon off;
worker_processes $workers;
worker_rlimit_nofile 8192;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections $nginx_connections; }
http { access_log off; client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
       uwsgi_temp_path $work; scgi_temp_path $work; include $work/site.conf; }
CONF
taskset -c "$cores" /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)

sleep 0.5
auth="Authorization: Basic $(printf 'bench:bench' | base64)"
path=/zvonok/spisok.ini
# Each must answer the bench's request with 200 before its figures mean anything.
for port in "$tuned_port" "$shipped_port" "$nginx_port"; do
    code=$(curl -s -o /dev/null -w '%{http_code}' -H "$auth" "http://127.0.0.1:$port$path")
    [[ "$code" == 200 ]] || { failed "port $port answers $code, not 200"; finish; }
done
tuned_threads=$(ls /proc/"$tuned_pid"/task | wc -l)

echo "GET $path, ${seconds} s per run, $rounds rounds taken in turn, wrk -t2 --timeout 30s (unpinned)"
echo "cores: kolokord-server and nginx both pinned to $cores (taskset); $online processors online"
echo "bounds: kolokord-server: $workers HTTP workers + an event loop + an accepting thread ($tuned_threads threads" \
    "in all), http_max_connections 2000, max_per_address 2000 (raised from $shipped_per_address: wrk connects" \
    "from one address), listen backlog 4096"
echo "        kolokord-server as shipped: the same threads, http_max_connections $shipped_max, max_per_address" \
    "$shipped_per_address"
echo "        nginx: worker_processes $workers, worker_connections $nginx_connections each, no per-address bound" \
    "(the shipped site has none), listen backlog 4096"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Milliseconds from wrk's "1.23ms", "456.00us" or "2.01s".
to_ms() { awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0;
                                 else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'; }
# The median of numbers, as the C++ benchmarks take it (the upper of two middles).
# Nothing when there are none.
median() { (($#)) || return 0; printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }
# ours / peer, or none when either has no figure or the peer's is 0.
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.2f x", a / b; else print "none" }'; }
ms() { [[ -n "$1" ]] && printf '%.2f ms' "$1" || echo none; }

# run NAME PORT CONNECTIONS ROUND: prints one line and appends the run's figures to NAME's lists.
declare -A p99s p50s rpss failed_runs failed_total
run() {
    local name=$1 port=$2 connections=$3 round=$4 out rps p50 p99 errors non2xx requests failed
    # A 30 s timeout: a slow answer is a slow answer in the figures, not silently dropped.
    out=$(wrk -t2 -c"$connections" -d"${seconds}s" --timeout 30s --latency -H "$auth" "http://127.0.0.1:$port$path" 2>&1 ||
        true)
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    requests=$(awk '/requests in/ {print $1}' <<<"$out")
    p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    errors=$(grep -o 'Socket errors:.*' <<<"$out" || echo 'Socket errors: none')
    non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
    non2xx=${non2xx:-0}
    failed=$(awk -v e="$errors" -v n="$non2xx" 'BEGIN { s = n; c = split(e, f, /[ ,]+/);
                 for (i = 1; i <= c; ++i) if (f[i] ~ /^[0-9]+$/) s += f[i]; print s }')
    printf '  round %d %-26s %9s req/s  %8s requests  p50 %9s  p99 %9s  failed %s (%s, non-2xx %s)\n' "$round" \
        "$name" "$rps" "$requests" "$p50" "$p99" "$failed" "$errors" "$non2xx"
    # A run without figures (nothing answered) leaves none: its median is of the others, and it fails.
    if [[ -z "$p99" || -z "$rps" || "${requests:-0}" == 0 ]]; then
        failed_runs[$name]+="round $round: no figures (${out//$'\n'/ }); "
        return
    fi
    p99s[$name]+=" $(to_ms "$p99")"
    p50s[$name]+=" $(to_ms "$p50")"
    rpss[$name]+=" $rps"
    failed_total[$name]=$((${failed_total[$name]:-0} + failed))
    ((failed == 0)) || failed_runs[$name]+="round $round: $failed requests failed ($errors, non-2xx $non2xx); "
}

for connections in 100 1000; do
    echo "$connections connections:"
    p99s=() p50s=() rpss=() failed_runs=() failed_total=()
    for round in $(seq "$rounds"); do
        run kolokord-server "$tuned_port" "$connections" "$round"
        sleep 1
        run nginx "$nginx_port" "$connections" "$round"
        sleep 1
        run "kolokord-server as shipped" "$shipped_port" "$connections" "$round"
        sleep 1
    done
    declare -A p99 p50 rps
    for name in kolokord-server nginx "kolokord-server as shipped"; do
        # shellcheck disable=SC2086  # the lists are words
        p99[$name]=$(median ${p99s[$name]:-})
        # shellcheck disable=SC2086
        p50[$name]=$(median ${p50s[$name]:-})
        # shellcheck disable=SC2086
        rps[$name]=$(median ${rpss[$name]:-})
        printf '  median of %d rounds %-26s %9s req/s  p50 %9s ms  p99 %9s ms\n' "$rounds" "$name" "${rps[$name]:-none}" \
            "${p50[$name]:-none}" "${p99[$name]:-none}"
    done
    for name in kolokord-server nginx; do
        [[ -z "${failed_runs[$name]:-}" ]] || failed "$name, $connections connections: ${failed_runs[$name]%; }"
    done
    ratio=$(ratio_of "${p99[kolokord-server]}" "${p99[nginx]}")
    verdict=$(awk -v r="${ratio% x}" 'BEGIN { print (r != "none" && r + 0 <= 2) ? "met" : "NOT MET" }')
    printf 'GOAL   p99 at %d connections, kolokord-server, median of %d rounds: figure %s  peer nginx %s  ratio %s' \
        "$connections" "$rounds" "$(ms "${p99[kolokord-server]}")" "$(ms "${p99[nginx]}")" "$ratio"
    printf '  goal <= 2 x  %s\n' "$verdict"
    if [[ "$verdict" == met ]]; then goals_met=$((goals_met + 1)); else goals_missed=$((goals_missed + 1)); fi
    printf 'FIGURE p99 at %d connections, kolokord-server as shipped (max_per_address %s holds wrk'"'"'s one address:' \
        "$connections" "$shipped_per_address"
    printf ' %s requests cut or refused in %d rounds), median: figure %s  peer nginx %s  ratio %s  goal none  no goal\n' \
        "${failed_total["kolokord-server as shipped"]:-0}" "$rounds" "$(ms "${p99["kolokord-server as shipped"]}")" \
        "$(ms "${p99[nginx]}")" "$(ratio_of "${p99["kolokord-server as shipped"]}" "${p99[nginx]}")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
finish
