#!/bin/sh
# report.sh RESULTS PYTHON REPORT_PY BENCHLOG [SUMMARY]: the HTML report of
# every run gathered in RESULTS (RESULTS/<host>/<run id>/), as
# RESULTS/report.html; with the run's SUMMARY (summary-<run id>.json) the
# page opens with a row per host of that run, failed and lost hosts included.
results=$1 python=$2 report=$3 benchlog=$4 summary=${5-}
set -- "$results"/*/*/
[ -d "$1" ] || exit 0
if [ -n "$summary" ] && [ -f "$summary" ]; then
  exec "$python" "$report" --benchlog "$benchlog" --fleet "$summary" -o "$results/report.html" "$@"
fi
exec "$python" "$report" --benchlog "$benchlog" -o "$results/report.html" "$@"
