"""The command line: report.py LOG|DIR... -o FILE, or --json FILE [--series FILE] -o FILE."""

from __future__ import annotations

import argparse
import datetime
import importlib.util
import os
import sys
import tempfile
import threading
from typing import Optional

from .drawn import SeriesDoc, read_series
from .fleet import FleetRun, read_summary
from .series import Collector
from .source import (Benchlog, InputError, benchlog_json, find_benchlog, open_json,
                     read_json_file, suite_version)
from .stats import Stats, read_sets, read_steps

PROG = "report.py"


def fail(message: str) -> int:
    print(f"{PROG}: {message}", file=sys.stderr)
    return 2


def parse_args(argv: Optional[list[str]]) -> argparse.Namespace:
    ap = argparse.ArgumentParser(prog=PROG,
                                 description="One HTML page with charts from results logs.")
    ap.add_argument("paths", nargs="*", metavar="LOG|DIR")
    ap.add_argument("-o", "--output", required=True, metavar="FILE")
    ap.add_argument("--json", metavar="FILE",
                    help="read benchlog's JSON (`benchlog json --lines` or `benchlog json`) "
                         "instead of running benchlog")
    ap.add_argument("--benchlog", metavar="PATH", help="the benchlog binary")
    ap.add_argument("--sets", metavar="FILE",
                    help="with --json: the sets of rounds, as `benchlog sets --json` wrote them")
    ap.add_argument("--steps", metavar="FILE",
                    help="with --json: the steps of the histories, as `benchlog steps --json` "
                         "wrote them")
    ap.add_argument("--series", metavar="FILE",
                    help="with --json: the series as `benchlog series` wrote them (with "
                         "--median for --median): the medians and the ratios between series")
    ap.add_argument("--fleet", metavar="FILE",
                    help="a fleet run's summary (summary-<run id>.json of make fleet): a fleet "
                         "page, one row per host with its status and its run's figures")
    ap.add_argument("--svg-dir", metavar="DIR",
                    help="also write each program's panels as DIR/report-PROGRAM.svg")
    ap.add_argument("--program", action="append", metavar="NAME",
                    help="only this program's records (may be given again)")
    ap.add_argument("--build", action="append", metavar="LABEL",
                    help="only the records of this build label (may be given again)")
    ap.add_argument("--median", action="store_true",
                    help="draw benchlog's median of each series' good records instead of the "
                         "latest record (reads every record)")
    args = ap.parse_args(argv)
    if not args.json and not args.paths:
        ap.error("give logs or folders, or --json FILE")
    return args


def series_command(median: bool) -> str:
    return "benchlog series --median" if median else "benchlog series"


def check_series(doc: SeriesDoc, where: str, median: bool) -> None:
    """A series document drawn for the page's mode, or the one line why not."""
    mode = "median" if median else "latest"
    if doc.mode != mode:
        raise InputError(f"{where}: benchlog series wrote it for the {doc.mode} records, the "
                         f"page draws the {mode} ones: give the output of "
                         f"`{series_command(median)}`")


def write_atomically(path: str, text: str) -> None:
    """Writes the whole file or nothing: a page cut short by a full disk
    never replaces a good one."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".report-", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(tmp, 0o666 & ~_umask())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def _umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


def check_output(path: str) -> Optional[str]:
    """Why the page cannot be written there, before any work is done."""
    folder = os.path.dirname(os.path.abspath(path))
    if os.path.isdir(path):
        return f"cannot write {path}: it is a folder"
    if not os.path.isdir(folder):
        return f"cannot write {path}: folder {folder} does not exist"
    if not os.access(folder, os.W_OK | os.X_OK):
        return f"cannot write {path}: no permission to write in {folder}"
    return None


def has_matplotlib() -> bool:
    """Whether matplotlib can be imported, without importing it yet."""
    try:
        return importlib.util.find_spec("matplotlib") is not None
    except (ImportError, ValueError):
        return False


def _preload_page() -> None:
    try:
        importlib.import_module(f"{__package__}.page")
    except Exception:  # noqa: BLE001 - said by the import after the input
        pass


def main(argv: Optional[list[str]] = None) -> int:
    args = parse_args(argv)
    problem = check_output(args.output)
    if problem:
        return fail(problem)
    if args.json and args.median and not args.series:
        return fail("--median with --json draws benchlog's medians: give --series FILE, "
                    f"written by `{series_command(True)}`")
    if not has_matplotlib():
        return fail(f"{sys.executable} cannot import matplotlib: the report needs it "
                    "(Debian: apt-get install python3-matplotlib; or run it with a Python "
                    "that has it, e.g. make report PYTHON=/usr/bin/python3)")

    collector = Collector("median" if args.median else "latest", programs=args.program,
                          builds=args.build)
    # The drawing modules (matplotlib) load while the input is read: the
    # reader mostly waits for benchlog.  A failed import is reported below,
    # after the input, by importing again.
    preload = threading.Thread(target=_preload_page, daemon=True)
    preload.start()
    runner = None
    fleet: Optional[FleetRun] = None
    drawn: Optional[SeriesDoc] = None
    try:
        if args.fleet:
            fleet = read_summary(args.fleet)
            fleet.start_reading(args.program, args.build)
        if args.json:
            if args.series:
                # Before the records: a document of the other mode is said
                # before any work is done.
                drawn = read_series(read_json_file(args.series), args.series)
                check_series(drawn, args.series, args.median)
            stream = open_json(args.json)
            sources = [args.json]
            version = suite_version(find_benchlog(args.benchlog))
        else:
            # The programs and builds asked for: benchlog leaves the others
            # out itself (and the report still filters).  The same filters
            # for every command, since which builds are read decides a
            # program's first series, which the ratios are to.
            filters = []
            for flag, wanted in (("--program", args.program), ("--build", args.build)):
                for value in wanted or ():
                    filters += [flag, value]
            options = list(filters)
            if collector.mode == "latest":
                # Of a long series benchlog writes only what the page draws
                # or lists, and counts the rest.
                options = ["--thin", str(collector.list_limit), *options]
            runner = Benchlog(find_benchlog(args.benchlog), args.paths, options)
            stream = runner.stream()
            sources = list(args.paths)
            version = None
        for line in stream.lines:
            collector.add(line)
            if fleet is not None:
                fleet.add(line)
        stats = Stats()
        if runner is not None:
            runner.close()
            version = runner.version()
            # benchlog's statistics of the same records: the sets of rounds
            # and the steps of the histories.
            tail = ["--json", *filters, "--", *args.paths]
            stats.sets = read_sets(benchlog_json(runner.benchlog, ["sets", *tail]),
                                   f"{runner.benchlog} sets")
            read_steps(benchlog_json(runner.benchlog, ["steps", *tail]),
                       f"{runner.benchlog} steps", stats)
            # What benchlog draws of each series: the medians, the ratios.
            median = ["--median"] if args.median else []
            where = f"{runner.benchlog} series"
            drawn = read_series(benchlog_json(runner.benchlog, ["series", *median, *filters,
                                                                "--", *args.paths]), where)
            check_series(drawn, where, args.median)
        else:
            if args.sets:
                stats.sets = read_sets(read_json_file(args.sets), args.sets)
            if args.steps:
                read_steps(read_json_file(args.steps), args.steps, stats)
    except InputError as e:
        if runner is not None:
            try:
                runner.close()
            except InputError as status:
                return fail(str(status))
        return fail(str(e))
    except KeyboardInterrupt:
        return 130
    finally:
        preload.join()

    try:
        from . import page  # imports matplotlib: after the input was read without it
    except ImportError as e:
        return fail(f"{sys.executable} cannot import {e.name or 'matplotlib'} ({e}): the report "
                    "needs a working matplotlib (Debian: apt-get install python3-matplotlib)")

    info = page.PageInfo(sources=sources, suite_version=version, mode=collector.mode,
                         generated=datetime.datetime.now().astimezone().strftime(
                             "%Y-%m-%d %H:%M:%S %Z").strip())
    svg_files: Optional[dict[str, str]] = {} if args.svg_dir else None
    text = page.make_page(collector, info, svg_files, stats, fleet, drawn)
    try:
        write_atomically(args.output, text)
        for program, svg in (svg_files or {}).items():
            os.makedirs(args.svg_dir, exist_ok=True)
            write_atomically(os.path.join(args.svg_dir, f"report-{program}.svg"), svg)
    except OSError as e:
        return fail(f"cannot write {e.filename or args.output}: {e.strerror}")
    if collector.records == 0:
        print(f"{PROG}: no records found in {', '.join(sources)}; wrote {args.output} "
              "saying so", file=sys.stderr)
    print(f"{PROG}: wrote {args.output}")
    return 0
