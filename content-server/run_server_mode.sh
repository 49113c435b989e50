# Sourced by ./run.sh --server: starts kolokord-server on loopback with a sample content folder
# (build/sample-content, remade each time) and sets the program folder given as $1 to server
# mode against it. The server stops when run.sh ends.
kk_program=${1:?program folder}
kk_content=build/sample-content
rm -rf "$kk_content"
bash content-server/make_sample_content.sh "$kk_content" >/dev/null
cat >build/sample-server.conf <<CONF
listen = 127.0.0.1
handshake_port = auto
http_port = auto
user = kolokord
password = sample-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
content = $PWD/$kk_content
$( (($(id -u) == 0)) && echo "run_as = root")
CONF
chmod 600 build/sample-server.conf
build/content-server/kolokord-server build/sample-server.conf >build/sample-server.out 2>build/sample-server.log &
kk_server_pid=$!
trap 'kill "$kk_server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q 'handshake port' build/sample-server.out 2>/dev/null && break
    sleep 0.1
done
kk_port=$(grep -o 'handshake port [0-9]*' build/sample-server.out | awk '{print $3}')
[[ -n "$kk_port" ]] || { echo "kolokord-server did not start: $(cat build/sample-server.log)" >&2; exit 1; }
[[ -f "$kk_program/data.bcs" ]] || cp "$kk_program/data.000" "$kk_program/data.bcs"
# The address, the handshake port and the switch set to "Сервер", as the settings window stores them.
sqlite3 "$kk_program/data.bcs" \
    "UPDATE Setting SET set_1 = '127.0.0.1' WHERE id = 3;
     UPDATE Setting SET set_1 = '$kk_port' WHERE id = 4;
     UPDATE Setting SET set_1 = '0' WHERE id = 7;"
echo "Server mode: kolokord-server on 127.0.0.1:$kk_port serves $kk_content (log: build/sample-server.log)."
