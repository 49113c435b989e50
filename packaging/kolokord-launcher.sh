#!/bin/sh
# Starts Колокорд for the user who runs it. The program works in a folder of its own (its settings,
# schemes, sounds and music): the first start makes it from the installed template, and later
# starts use it as it is.
set -e
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
folder=${KOLOKORD_FOLDER:-${XDG_DATA_HOME:-$HOME/.local/share}/kolokord}
if [ ! -d "$folder" ]; then
    mkdir -p "$(dirname "$folder")"
    # Made beside its place and renamed, so that an interrupted first start never leaves half a folder.
    staging=$(mktemp -d "$folder.new.XXXXXX")
    cp -R "$prefix/share/kolokord/program-template/." "$staging/"
    mkdir -p "$staging/music" "$staging/server"
    chmod -R u+w "$staging"
    mv "$staging" "$folder"
fi
cd "$folder"
exec "$prefix/lib/kolokord/kolokord" "$@"
