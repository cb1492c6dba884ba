#!/bin/sh
# Starts the installed game in the player's own data folder, where it keeps its
# speed setting (BKTSav.dat): the folder is made when missing, and the game
# makes the file holding 0 once it is about to start (--create-settings). The
# binary is found from this script's own place, so an unpacked package runs
# as well.
set -eu

fail() {
    printf 'boundarium: %s\n' "$*" >&2
    exit 1
}

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd -P)
# By its plain path, so that ps and error messages show where it lives.
libexec=$(CDPATH='' cd -- "$here/../libexec/boundarium" 2>/dev/null && pwd -P) ||
    fail "the game is missing from $here/../libexec/boundarium: reinstall the package"
binary="$libexec/boundarium"

# Help and the version need no data folder.
for argument in "$@"; do
    case "$argument" in
        --help | -h | --version) exec "$binary" "$@" ;;
    esac
done

# A relative or empty XDG_DATA_HOME is ignored, as the base directory rules say;
# HOME then has to be an absolute path.
case "${XDG_DATA_HOME:-}" in
    /*)
        data_home=$XDG_DATA_HOME
        variable=XDG_DATA_HOME
        ;;
    *)
        case "${HOME:-}" in
            /*) ;;
            '') fail "HOME is not set: set HOME (or XDG_DATA_HOME) to an absolute path" ;;
            *) fail "HOME is '$HOME', not an absolute path: set HOME (or XDG_DATA_HOME) to an absolute path" ;;
        esac
        data_home=$HOME/.local/share
        variable=HOME
        ;;
esac
data_dir=$data_home/boundarium

# Why the data folder cannot be made: the nearest part of its path that exists
# is not a folder, or may not be written in.
why_not_made() {
    part=$data_dir
    while [ ! -e "$part" ] && [ ! -L "$part" ]; do
        part=$(dirname -- "$part")
    done
    if [ ! -d "$part" ]; then
        echo "$part is not a folder"
    else
        echo "$part may not be written in"
    fi
}

if [ ! -d "$data_dir" ]; then
    mkdir -p -- "$data_dir" 2>/dev/null ||
        fail "cannot make the data folder $data_dir ($(why_not_made)): change $variable"
fi
# A folder of someone else may hold their links and files, which the game would
# read and write as this user.
[ -O "$data_dir" ] ||
    fail "the data folder $data_dir belongs to another user: change $variable to a folder of your own"
cd -- "$data_dir"
if [ ! -e BKTSav.dat ] && [ ! -L BKTSav.dat ] && [ ! -w . ]; then
    fail "cannot make BKTSav.dat in the data folder $data_dir (it may not be written in): make it writable or change $variable"
fi
exec "$binary" --create-settings "$@"
