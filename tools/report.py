#!/usr/bin/python3
"""Draws the suite's results logs as one self-contained HTML page.

    report.py LOG|DIR... -o FILE [--benchlog PATH] [--median]
    report.py --json FILE [--sets FILE] [--steps FILE] -o FILE

The figures come from `benchlog json --lines`, read as a stream; this
script never reads a log itself.  The page has one section per program
found, its charts inline as SVG (nothing is fetched when the page is
opened), a table of the records with their verdicts, and, where several
series are present, the ratio of each to the first.  A series whose latest
record is a round of a set (run_suite.sh --repeat) is drawn as the set's
median with its range, and the steps benchlog finds in the histories are
listed at the top and marked on the history charts (`benchlog sets --json`
and `benchlog steps --json`; with --json, from the files --sets and
--steps name).  The work is done by the benchreport package beside this
file.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from benchreport.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
