#!/bin/sh
# Nautilus' Scripts menu: makes one archive of the selected items. Nautilus runs it in the
# listed folder with the selected items' names, which may begin with a dash.
# The program is the one installed in the prefix this script belongs to.
program="${0%/*}/../../../bin/tollbeck"
[ -x "$program" ] || program=tollbeck
exec "$program" -- "$@"
