#!/bin/sh
# Nautilus' Scripts menu: extracts the selected archives. Nautilus runs it in the
# listed folder with the selected items' names, which may begin with a dash.
# The program is the one installed in the prefix this script belongs to.
program="${0%/*}/../../../bin/sellwick"
[ -x "$program" ] || program=sellwick
exec "$program" -- "$@"
