#!/usr/bin/env bash
# The Debian packages: made by CPack from this build, lintian (pedantic) finds no error and no
# warning, they hold what an installation needs, the launcher of the unpacked program makes a
# per-user program folder on its first start and runs Колокорд there, and — as root on a machine
# without them — they install, remove and purge as the README says, leaving nothing behind.
source "$(dirname "$0")/lib.sh"
e2e_setup
build=$(dirname "$KOLOKORD_BIN")

cpack --config "$build/CPackConfig.cmake" -B "$E2E_DIR/packages" >"$E2E_DIR/cpack.log" 2>&1 ||
    { cat "$E2E_DIR/cpack.log"; fail "cpack failed"; }
program_deb=$(ls "$E2E_DIR"/packages/kolokord_*.deb)
server_deb=$(ls "$E2E_DIR"/packages/kolokord-server_*.deb 2>/dev/null || true)

# One lintian run for both: its start (loading its checks) is most of its time.
lintian --pedantic --display-info --tag-display-limit 0 $program_deb $server_deb >"$E2E_DIR/lintian.log" 2>&1 || true
# What lintian still says (pedantic and informational notes) stays visible in the log.
cat "$E2E_DIR/lintian.log"
if grep -q '^[EW]: ' "$E2E_DIR/lintian.log"; then
    fail "lintian reports errors or warnings: $(grep '^[EW]: ' "$E2E_DIR/lintian.log" | cut -d: -f2 | sort -u | tr '\n' ' ')"
fi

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
    /usr/share/kolokord/program-template/sound/2/begin.mp3 /usr/share/man/man1/kolokord.1.gz
dpkg-deb -f "$program_deb" Depends | grep -q libqt6sql6-sqlite || fail "no dependency on the SQLite driver"
if [[ -n "$server_deb" ]]; then
    has "$server_deb" /usr/bin/kolokord-server /lib/systemd/system/kolokord-server.service \
        /usr/share/doc/kolokord-server/copyright /usr/share/doc/kolokord-server/README.md \
        /usr/share/doc/kolokord-server/nginx-site.conf /usr/share/kolokord-server/make_sample_content.sh \
        /usr/share/kolokord-server/kolokord-server.conf /usr/share/man/man8/kolokord-server.8.gz
    # The configuration is written at installation, with a password of its own: a shipped one
    # would be the same at every school.
    dpkg-deb -c "$server_deb" | grep -q ' ./etc/kolokord-server.conf$' && fail "the package ships a configuration with its password"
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

# Installed, removed and purged as the README says: only as root (dpkg) and only on a machine that
# has neither package, nor their user, configuration or content folder, which the test would change.
if ((EUID != 0)); then
    echo "not root: installing the packages is left out"
    echo ok
    exit 0
fi
for leftover in /etc/kolokord-server.conf /var/lib/kolokord-server; do
    [[ -e $leftover ]] && { echo "$leftover exists: installing the packages is left out"; echo ok; exit 0; }
done
# on_machine NAME: dpkg has the package in any state but "not installed" (e.g. its configuration).
on_machine() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) || return 1
    [[ ${status:1:1} != n ]]
}
for name in kolokord kolokord-server; do
    on_machine "$name" && { echo "$name is on this machine: installing the packages is left out"; echo ok; exit 0; }
done
if getent passwd kolokord >/dev/null || getent group kolokord >/dev/null; then
    echo "the user or group kolokord exists: installing the packages is left out"
    echo ok
    exit 0
fi

wants=/etc/systemd/system/multi-user.target.wants/kolokord-server.service
server_pid=
# Whatever happens, the machine is left as it was found.
package_cleanup() {
    [[ -n $server_pid ]] && kill -9 "$server_pid" 2>/dev/null
    local name
    for name in kolokord kolokord-server; do
        if on_machine "$name"; then
            apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "$name" >/dev/null 2>&1 || true
        fi
    done
    rm -rf /var/lib/kolokord-server /etc/kolokord-server.conf
    rm -f "$wants"
    if getent passwd kolokord >/dev/null; then userdel kolokord 2>/dev/null || true; fi
    if getent group kolokord >/dev/null; then groupdel kolokord 2>/dev/null || true; fi
}
trap 'package_cleanup; e2e_teardown' EXIT
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=300 "$@"
}

apt_get install "$program_deb" "$server_deb" >"$E2E_DIR/install.log" 2>&1 ||
    { cat "$E2E_DIR/install.log"; fail "the packages do not install"; }
config=/etc/kolokord-server.conf
[[ $(stat -c '%U:%G %a' "$config") == "root:kolokord 640" ]] ||
    fail "the configuration is $(stat -c '%U:%G %a' "$config"), not root:kolokord 640"
grep -qx 'listen = 127.0.0.1' "$config" || fail "the installed server does not listen on loopback"
grep -Eqx 'password = [0-9a-f]{32}' "$config" || fail "the installed configuration has no password of its own: $(grep '^password' "$config")"
# The server only reads its content: nothing there is the server user's, to be left without owner.
[[ $(stat -c '%U:%G' /var/lib/kolokord-server /var/lib/kolokord-server/content) == $'root:root\nroot:root' ]] ||
    fail "the content folders are $(stat -c '%U:%G' /var/lib/kolokord-server /var/lib/kolokord-server/content | xargs)"

# The administrator fills the content folder with the installed sample script, enables the unit
# (as "systemctl enable" does) and starts a server by hand as the server's user, on free ports.
/usr/share/kolokord-server/make_sample_content.sh /var/lib/kolokord-server/content >/dev/null ||
    fail "the installed sample script cannot fill the content folder"
[[ -f /var/lib/kolokord-server/content/zvonok/spisok.ini ]] || fail "the sample script wrote no scheme list"
mkdir -p "$(dirname "$wants")"
ln -s /lib/systemd/system/kolokord-server.service "$wants"
chmod 711 "$E2E_DIR"
hand="$E2E_DIR/hand.conf"
{ cat "$config"; echo "handshake_port = auto"; echo "http_port = auto"; } >"$hand"
chown root:kolokord "$hand"
chmod 640 "$hand"
setpriv --reuid kolokord --regid kolokord --init-groups /usr/bin/kolokord-server "$hand" >"$E2E_DIR/server.log" 2>&1 &
server_pid=$!
e2e_wait_for server 'kolokord-server: handshake port'

# "apt remove": the programs go and the hand-started server is stopped; the configuration and the
# server's user stay for a later purge.
apt_get remove kolokord kolokord-server >"$E2E_DIR/remove.log" 2>&1 ||
    { cat "$E2E_DIR/remove.log"; fail "the packages do not remove"; }
[[ $(ps -o stat= -p "$server_pid" || true) =~ ^(Z.*)?$ ]] || fail "removing the package left the hand-started server running"
wait "$server_pid" 2>/dev/null || true
server_pid=
[[ -e /usr/bin/kolokord || -e /usr/bin/kolokord-server ]] && fail "a program is left after remove"
[[ -f $config ]] || fail "remove took the configuration"
getent passwd kolokord >/dev/null || fail "remove took the server's user"

# "apt purge kolokord-server" works after the remove (the README's removal) and leaves nothing of
# the packages: no configuration, user, group, unit link or state, no file of a removed user.
apt_get purge kolokord-server >"$E2E_DIR/purge.log" 2>&1 ||
    { cat "$E2E_DIR/purge.log"; fail "purge after remove fails"; }
for name in kolokord kolokord-server; do
    on_machine "$name" && fail "$name is still on the machine after purge"
done
[[ -e $config ]] && fail "purge left $config"
getent passwd kolokord >/dev/null && fail "purge left the user kolokord"
getent group kolokord >/dev/null && fail "purge left the group kolokord"
[[ -e $wants || -L $wants ]] && fail "purge left the unit link $wants"
ls /var/lib/systemd/deb-systemd-helper-enabled 2>/dev/null | grep -q kolokord && fail "purge left the unit's state"
[[ -f /var/lib/kolokord-server/content/zvonok/spisok.ini ]] || fail "purge took the school's content"
[[ -z $(find /var/lib/kolokord-server -nouser -o -nogroup) ]] || fail "purge left files of a removed user"
grep -q '/var/lib/kolokord-server is kept' "$E2E_DIR/purge.log" || fail "purge does not say the content is kept"
rm -rf /var/lib/kolokord-server
echo ok
