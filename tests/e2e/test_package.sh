#!/usr/bin/env bash
# The Debian packages: made by CPack from this build, lintian finds no error, they hold what an
# installation needs, and the launcher of the unpacked program makes a per-user program folder on
# its first start and runs Колокорд there.
source "$(dirname "$0")/lib.sh"
e2e_setup
build=$(dirname "$KOLOKORD_BIN")

cpack --config "$build/CPackConfig.cmake" -B "$E2E_DIR/packages" >"$E2E_DIR/cpack.log" 2>&1 ||
    { cat "$E2E_DIR/cpack.log"; fail "cpack failed"; }
program_deb=$(ls "$E2E_DIR"/packages/kolokord_*.deb)
server_deb=$(ls "$E2E_DIR"/packages/kolokord-server_*.deb 2>/dev/null || true)

for deb in $program_deb $server_deb; do
    lintian --no-tag-display-limit "$deb" >"$E2E_DIR/lintian.log" 2>&1 || true
    if grep -q '^E: ' "$E2E_DIR/lintian.log"; then
        cat "$E2E_DIR/lintian.log"
        fail "lintian reports errors for $(basename "$deb")"
    fi
done

# has DEB PATH...: the package holds each path.
has() {
    local deb=$1 list
    shift
    list=$(dpkg-deb -c "$deb" | sed 's/.* \.\//\//')
    for path in "$@"; do
        grep -qxF -- "$path" <<<"$list" || fail "$(basename "$deb") lacks $path"
    done
}
has "$program_deb" /usr/bin/kolokord /usr/lib/kolokord/kolokord /usr/share/applications/kolokord.desktop \
    /usr/share/icons/hicolor/scalable/apps/kolokord.svg /usr/share/doc/kolokord/copyright \
    /usr/share/kolokord/program-template/data.000 /usr/share/kolokord/program-template/logo.ico \
    /usr/share/kolokord/program-template/local/spisok.ini \
    "/usr/share/kolokord/program-template/local/Основное расписание.ini" \
    /usr/share/kolokord/program-template/sound/2/begin.mp3
dpkg-deb -f "$program_deb" Depends | grep -q libqt6sql6-sqlite || fail "no dependency on the SQLite driver"
if [[ -n "$server_deb" ]]; then
    has "$server_deb" /usr/bin/kolokord-server /etc/kolokord-server.conf /lib/systemd/system/kolokord-server.service \
        /usr/share/doc/kolokord-server/copyright
    dpkg-deb -I "$server_deb" conffiles | grep -qx /etc/kolokord-server.conf || fail "the configuration is no conffile"
    dpkg-deb -I "$server_deb" postinst | grep -q 'adduser --system' || fail "no system user for the server"
    dpkg-deb --fsys-tarfile "$server_deb" | tar -xO ./lib/systemd/system/kolokord-server.service |
        grep -qx 'ExecStart=/usr/bin/kolokord-server /etc/kolokord-server.conf' || fail "the unit does not start the packaged server"
fi

# Unpacked into a temporary root, the launcher makes the user's folder and starts the program.
root="$E2E_DIR/root"
dpkg-deb -x "$program_deb" "$root"
export HOME="$E2E_DIR/home"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"
"$root/usr/bin/kolokord" >"$E2E_DIR/packaged.log" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_for packaged 'status window shown'
e2e_wait_for packaged 'status: Основное расписание'
folder="$XDG_DATA_HOME/kolokord"
for f in data.bcs data.000 logo.ico local/spisok.ini sound/2/begin.mp3; do
    [[ -e "$folder/$f" ]] || fail "the user's program folder lacks $f"
done
echo ok
