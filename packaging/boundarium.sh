#!/bin/sh
# Starts the installed game in the player's own data folder, where it keeps its
# speed setting (BKTSav.dat), creating both when missing. The binary is found
# from this script's own place, so an unpacked package runs as well.
set -eu

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd -P)
binary="$here/../libexec/boundarium/boundarium"

# A relative or empty XDG_DATA_HOME is ignored, as the base directory rules say.
case "${XDG_DATA_HOME:-}" in
    /*) data_home=$XDG_DATA_HOME ;;
    *) data_home="${HOME:?boundarium: HOME is not set}/.local/share" ;;
esac
data_dir="$data_home/boundarium"

mkdir -p -- "$data_dir"
cd -- "$data_dir"
if [ ! -e BKTSav.dat ]; then
    # 0 makes the first start measure this machine's speed.
    printf '0\r\n' > BKTSav.dat
fi
exec "$binary" "$@"
