#!/bin/sh
# report.sh RESULTS PYTHON REPORT_PY BENCHLOG: the HTML report of every run
# gathered in RESULTS (RESULTS/<host>/<run id>/), as RESULTS/report.html.
results=$1 python=$2 report=$3 benchlog=$4
set -- "$results"/*/*/
[ -d "$1" ] || exit 0
exec "$python" "$report" --benchlog "$benchlog" -o "$results/report.html" "$@"
