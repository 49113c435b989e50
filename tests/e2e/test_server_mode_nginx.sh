#!/usr/bin/env bash
# The real program in server mode where nginx serves the files with the shipped site and
# kolokord-server only answers the handshake: the schemes arrive from nginx and the strip runs one.
source "$(dirname "$0")/lib.sh"
e2e_setup

content="$E2E_DIR/content"
bash "$KK_SOURCE_DIR/content-server/make_sample_content.sh" "$content" >/dev/null

# nginx on a free loopback port, with the site as shipped but for its port, folder and password file.
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
htpasswd -cb "$E2E_DIR/htpasswd" kolokord e2e-secret 2>/dev/null
sed -e "s#listen 8080;#listen 127.0.0.1:$nginx_port;#" -e "s#/var/lib/kolokord-server/content#$content#" \
    -e "s#/etc/nginx/kolokord.htpasswd#$E2E_DIR/htpasswd#" "$KK_SOURCE_DIR/content-server/nginx-site.conf" \
    >"$E2E_DIR/site.conf"
mkdir -p "$E2E_DIR/nginx"
cat >"$E2E_DIR/nginx.conf" <<CONF
user $(id -un);
daemon off;
error_log $E2E_DIR/nginx_error.log;
pid $E2E_DIR/nginx/nginx.pid;
events {}
http {
    access_log $E2E_DIR/nginx_access.log;
    client_body_temp_path $E2E_DIR/nginx; proxy_temp_path $E2E_DIR/nginx; fastcgi_temp_path $E2E_DIR/nginx;
    uwsgi_temp_path $E2E_DIR/nginx; scgi_temp_path $E2E_DIR/nginx;
    include $E2E_DIR/site.conf;
}
CONF
# Its own output goes to a file, and it is stopped with TERM so that its workers end with it.
/usr/sbin/nginx -p "$E2E_DIR/nginx" -c "$E2E_DIR/nginx.conf" >"$E2E_DIR/nginx_out.log" 2>&1 &
nginx_pid=$!
trap 'kill -TERM "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null; e2e_teardown' EXIT

e2e_content_server "$content" "http_port = 0" "advertised_http_port = $nginx_port"
e2e_server_mode "$E2E_SERVER_PORT"

e2e_start client
e2e_wait_for client 'status: Основное | ' 30
e2e_wait_for nginx_access 'GET /zvonok/spisok.ini HTTP/1.1" 200'
grep -q 'GET /zvonok/%D0%A1%D0%BE%D0%BA%D1%80%D0%B0%D1%89%D0%B5%D0%BD%D0%BD%D0%BE%D0%B5.ini HTTP/1.1" 200' \
    "$E2E_DIR/nginx_access.log" || fail "the second scheme did not come from nginx: $(cat "$E2E_DIR/nginx_access.log")"
[[ -f "$E2E_PROGRAM/server/Сокращенное.ini" ]] || fail "the downloaded scheme was not stored"
echo "ok"
