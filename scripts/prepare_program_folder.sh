#!/usr/bin/env bash
# Lays out a program folder from the build's installation template. Never touches what the
# user has made there: the settings data.bcs, the schemes in local/, the music.
set -euo pipefail
template=$1
folder=$2

mkdir -p "$folder/local" "$folder/server" "$folder/music" "$folder/sound"
cp -f "$template/data.000" "$folder/data.000"
cp -f "$template/logo.ico" "$folder/logo.ico"
cp -rn "$template/sound/." "$folder/sound/"
rm -f "$folder/sound/.made"
# The example schemes only go into a folder that has no scheme list yet.
if [[ ! -e "$folder/local/spisok.ini" ]]; then
    cp -n "$template/local/"*.ini "$folder/local/"
fi
