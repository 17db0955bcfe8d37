#!/bin/sh
# The build's program folder before and after a test run. Each test process
# runs the program from a folder of its own, so a file made, changed or
# removed in the build's folder is a test that reached it: test programs run
# side by side would read each other's files there.
#   record FOLDER LISTING   lists every entry with its kind, size and time
#   compare FOLDER LISTING  fails, naming the entries, when any differs
set -eu
mode=$1 folder=$2 listing=$3
list() { find "$folder" -printf '%y %P %s %T@ %l\n' | LC_ALL=C sort; }
case $mode in
record) list >"$listing" ;;
compare)
    if ! list | diff "$listing" - >"$listing.diff"; then
        echo "tests wrote into the build's program folder $folder (< before, > after;" \
            "the program run by hand from there during the run shows here too):"
        cat "$listing.diff"
        exit 1
    fi
    ;;
*) echo "usage: $0 record|compare FOLDER LISTING" >&2; exit 2 ;;
esac
