"""Tests of cli.py: report.py as a command, with benchlog or a stand-in, its
faults and its memory on a long stream."""

import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

from benchreport.testing import (DATA, REPORT, SVG, built_benchlog_reason, load, lines_text,
                                 sections)


def run_report(*args, **kw):
    return subprocess.run([sys.executable, REPORT, *args], capture_output=True, text=True, **kw)


def test_command_line_with_json_writes_the_page(tmp_path):
    out = tmp_path / "report.html"
    done = run_report("--json", os.path.join(DATA, "small.json"), "-o", str(out))
    assert done.returncode == 0, done.stderr
    text = out.read_text(encoding="utf-8")
    assert text.startswith("<!DOCTYPE html>")
    assert [p for p, _ in sections(text)] == ["brasmoor", "korrantis"]
    assert re.search(r"generated \d{4}-\d\d-\d\d \d\d:\d\d:\d\d", text)
    # Without benchlog series' output the page has no ratios and says where
    # they come from; with it, benchlog's ratios.
    assert "Ratios between series are benchlog&#x27;s: give --series FILE" in text
    done = run_report("--json", os.path.join(DATA, "small.json"), "--series",
                      os.path.join(DATA, "small-series.json"), "-o", str(out))
    assert done.returncode == 0, done.stderr
    text = out.read_text(encoding="utf-8")
    assert '<table class="ratio">' in text and "no-ratios" not in text
    # The JSON Lines form reads the same.
    lines = tmp_path / "small.jsonl"
    lines.write_text(lines_text(load("small.json")), encoding="utf-8")
    done = run_report("--json", str(lines), "-o", str(tmp_path / "lines.html"),
                      "--program", "korrantis")
    assert done.returncode == 0, done.stderr
    assert [p for p, _ in sections((tmp_path / "lines.html").read_text())] == ["korrantis"]
    # Chosen programs and builds only, and each chart as a file of its own.
    done = run_report("--json", os.path.join(DATA, "small.json"), "-o", str(out),
                      "--program", "brasmoor", "--build", "Double Precision v1.0",
                      "--svg-dir", str(tmp_path / "svg"))
    assert done.returncode == 0, done.stderr
    text = out.read_text(encoding="utf-8")
    assert [p for p, _ in sections(text)] == ["brasmoor"]
    assert "Linux/Intel v1.0" not in text
    assert os.listdir(tmp_path / "svg") == ["report-brasmoor.svg"]
    svg = ET.parse(tmp_path / "svg" / "report-brasmoor.svg").getroot()
    # The six panels, under the legend of the page.
    assert len(svg.findall(SVG + "svg")) == 6
    texts = [t.text for t in svg.findall(SVG + "text")]
    assert len(texts) == 1
    assert "Double Precision v1.0 · native" in texts[0] and "latest of 2 records" in texts[0]
    assert "ERRORS" in texts[0]


def test_command_line_runs_benchlog_on_the_paths(tmp_path):
    # A stand-in for benchlog that prints the fixture and records its arguments.
    fake = tmp_path / "benchlog"
    args = tmp_path / "args"
    # Its statistics (sets, steps) and its series are asked of it after the
    # records; it has no statistics, and the series of the fixture.
    series = os.path.join(DATA, "small-series.json")
    median = os.path.join(DATA, "small-series-median.json")
    fake.write_text(f"#!/bin/sh\n[ \"$1\" = --version ] && {{ echo benchlog, suite version 9.9-test; exit 0; }}\n"
                    f"case $1 in sets|steps) echo \"$@\" >> {args}.stats; "
                    "echo '{\"sets\": [], \"steps\": []}'; exit 0;; "
                    f"series) echo \"$@\" >> {args}.stats; [ \"$2\" = --median ] && "
                    f"exec cat {median}; exec cat {series};; esac\n"
                    f"echo \"$@\" > {args}\ncat {os.path.join(DATA, 'small.json')}\n")
    fake.chmod(0o755)
    out = tmp_path / "r.html"
    done = run_report("--benchlog", str(fake), "a.txt", "dir", "-o", str(out))
    assert done.returncode == 0, done.stderr
    # A path is never read as an option: "--" ends them.
    # Of a long series benchlog sends only what the page lists and draws.
    assert args.read_text() == "json --lines --thin 200 -- a.txt dir\n"
    # The statistics and the series of the same records, not thinned.
    stats_args = tmp_path / "args.stats"
    assert stats_args.read_text() == ("sets --json -- a.txt dir\nsteps --json -- a.txt dir\n"
                                      "series -- a.txt dir\n")
    stats_args.unlink()
    text = out.read_text(encoding="utf-8")
    assert 'data-program="korrantis"' in text
    assert "Report of suite version 9.9-test, generated " in text
    # benchlog's ratios, in the table of the program of several series.
    assert '<table class="ratio">' in dict(sections(text))["brasmoor"]
    # The programs and builds asked for: benchlog leaves out the others
    # itself, in every command the same.
    done = run_report("--benchlog", str(fake), "--program", "korrantis", "-o", str(out), "--",
                      "-a.txt")
    assert done.returncode == 0, done.stderr
    assert args.read_text() == "json --lines --thin 200 --program korrantis -- -a.txt\n"
    assert stats_args.read_text() == ("sets --json --program korrantis -- -a.txt\n"
                                      "steps --json --program korrantis -- -a.txt\n"
                                      "series --program korrantis -- -a.txt\n")
    assert [p for p, _ in sections(out.read_text(encoding="utf-8"))] == ["korrantis"]
    stats_args.unlink()
    done = run_report("--benchlog", str(fake), "--program", "korrantis", "--build", "B 1",
                      "--program", "brasmoor", "-o", str(out), "a.txt")
    assert done.returncode == 0, done.stderr
    assert args.read_text() == ("json --lines --thin 200 --program korrantis --program "
                                "brasmoor --build B 1 -- a.txt\n")
    assert stats_args.read_text().splitlines()[-1] == (
        "series --program korrantis --program brasmoor --build B 1 -- a.txt")
    stats_args.unlink()
    # A median needs every record, and benchlog's medians.
    done = run_report("--benchlog", str(fake), "--median", "-o", str(out), "a.txt")
    assert done.returncode == 0, done.stderr
    assert args.read_text() == "json --lines -- a.txt\n"
    assert stats_args.read_text().splitlines()[-1] == "series --median -- a.txt"
    # A benchlog that fails is reported, and no page is written.
    fake.write_text("#!/bin/sh\necho broken >&2\nexit 2\n")
    out.unlink()
    done = run_report("--benchlog", str(fake), "a.txt", "-o", str(out))
    assert done.returncode != 0
    assert "status 2" in done.stderr
    assert not out.exists()


NO_BENCHLOG = built_benchlog_reason()


@pytest.mark.skipif(NO_BENCHLOG is not None, reason=str(NO_BENCHLOG))
def test_command_line_with_benchlog_thinned_draws_the_page_of_every_record(tmp_path):
    # The report runs the real benchlog with --thin 200 and reads what it
    # writes: the page of the history folder is that of its every record.
    # (What --thin leaves out is tested above, with --thin 1.)
    for name, args in (("thinned", ["history"]),
                       ("every", ["--json", "history.jsonl", "--series", "history-series.json"])):
        done = run_report(*args, "-o", str(tmp_path / f"{name}.html"), cwd=DATA)
        assert done.returncode == 0, done.stderr
    thinned = (tmp_path / "thinned.html").read_text(encoding="utf-8")
    every = (tmp_path / "every.html").read_text(encoding="utf-8")
    assert sections(thinned) == sections(every)
    assert "9 records." in thinned


@pytest.mark.skipif(NO_BENCHLOG is not None, reason=str(NO_BENCHLOG))
@pytest.mark.parametrize("median,series_of", [([], "small-series.json"),
                                              (["--median"], "small-series-median.json")])
def test_command_line_with_benchlog_draws_benchlogs_ratios_and_medians(tmp_path, median,
                                                                        series_of):
    # Run on the logs, the report asks the real benchlog for the series
    # and draws the page that benchlog's JSON and series documents give.
    ran = tmp_path / "ran.html"
    done = run_report(*median, "logs", "-o", str(ran), cwd=DATA)
    assert done.returncode == 0, done.stderr
    given = tmp_path / "given.html"
    done = run_report(*median, "--json", "small.json", "--series", series_of, "-o", str(given),
                      cwd=DATA)
    assert done.returncode == 0, done.stderr
    page = sections(ran.read_text(encoding="utf-8"))
    assert page == sections(given.read_text(encoding="utf-8"))
    brasmoor = dict(page)["brasmoor"]
    assert '<table class="ratio">' in brasmoor and "no-ratios" not in brasmoor
    assert "does not give this series" not in brasmoor


def one_line_error(done):
    assert done.returncode != 0
    assert done.stdout == ""
    assert "Traceback" not in done.stderr
    assert len(done.stderr.splitlines()) == 1, done.stderr
    return done.stderr


def test_command_line_faults_are_one_line_and_a_failure_status(tmp_path):
    small = os.path.join(DATA, "small.json")
    # An output path that cannot be written.
    err = one_line_error(run_report("--json", small, "-o", str(tmp_path / "no" / "r.html")))
    assert "cannot write" in err and "does not exist" in err
    err = one_line_error(run_report("--json", small, "-o", str(tmp_path)))
    assert "it is a folder" in err
    if os.geteuid() != 0:
        locked = tmp_path / "locked"
        locked.mkdir(mode=0o500)
        err = one_line_error(run_report("--json", small, "-o", str(locked / "r.html")))
        assert "no permission" in err
    # A --json file that is missing, or not benchlog's JSON.
    err = one_line_error(run_report("--json", str(tmp_path / "none.json"), "-o",
                                    str(tmp_path / "r.html")))
    assert "cannot read" in err and "none.json" in err
    bad = tmp_path / "bad.json"
    bad.write_text('{"records": [')
    err = one_line_error(run_report("--json", str(bad), "-o", str(tmp_path / "r.html")))
    assert "bad.json: not benchlog JSON" in err
    bad.write_bytes(b"\xff\xfe\x00")
    err = one_line_error(run_report("--json", str(bad), "-o", str(tmp_path / "r.html")))
    assert "bad.json" in err
    assert not (tmp_path / "r.html").exists()
    # --median of benchlog JSON needs benchlog's medians, of its mode.
    err = one_line_error(run_report("--json", small, "--median", "-o", str(tmp_path / "r.html")))
    assert err == ("report.py: --median with --json draws benchlog's medians: give --series "
                   "FILE, written by `benchlog series --median`\n")
    err = one_line_error(run_report("--json", small, "--median", "--series",
                                    os.path.join(DATA, "small-series.json"), "-o",
                                    str(tmp_path / "r.html")))
    assert err == (f"report.py: {DATA}/small-series.json: benchlog series wrote it for the "
                   "latest records, the page draws the median ones: give the output of "
                   "`benchlog series --median`\n")
    err = one_line_error(run_report("--json", small, "--series",
                                    os.path.join(DATA, "small-series-median.json"), "-o",
                                    str(tmp_path / "r.html")))
    assert err.endswith("small-series-median.json: benchlog series wrote it for the median "
                        "records, the page draws the latest ones: give the output of "
                        "`benchlog series`\n")
    err = one_line_error(run_report("--json", small, "--series", small, "-o",
                                    str(tmp_path / "r.html")))
    assert err == f"report.py: {small}: not the output of benchlog series\n"
    assert not (tmp_path / "r.html").exists()
    # A Python without matplotlib.
    blocker = ("import runpy, sys; sys.modules['matplotlib'] = None; "
               f"sys.argv = [{REPORT!r}] + sys.argv[1:]; "
               f"runpy.run_path({REPORT!r}, run_name='__main__')")
    done = subprocess.run([sys.executable, "-c", blocker, "--json", small, "-o",
                           str(tmp_path / "r.html")], capture_output=True, text=True)
    err = one_line_error(done)
    assert "matplotlib" in err and "apt-get install python3-matplotlib" in err


def test_empty_results_still_write_their_page_and_say_so(tmp_path):
    empty = tmp_path / "empty.json"
    empty.write_text('{"schema_version": 1, "share_safe": false}\n')
    out = tmp_path / "r.html"
    done = run_report("--json", str(empty), "-o", str(out))
    assert done.returncode == 0, done.stderr
    assert "No records found." in out.read_text(encoding="utf-8")
    assert "no records found" in done.stderr and str(out) in done.stderr
    # The same for a results folder that holds no logs, read by benchlog.
    fake = tmp_path / "benchlog"
    fake.write_text("#!/bin/sh\n[ \"$1\" = --version ] && exit 2\n"
                    "case $1 in sets|steps) echo '{\"sets\": [], \"steps\": []}'; exit 0;;\n"
                    "series) echo '{\"mode\": \"latest\", \"programs\": []}'; exit 0;; esac\n"
                    "echo \"benchlog: results: no results logs in this folder\" >&2\n"
                    f"cat {empty}\n")
    fake.chmod(0o755)
    out.unlink()
    done = run_report("--benchlog", str(fake), "results", "-o", str(out))
    assert done.returncode == 0, done.stderr
    assert "No records found." in out.read_text(encoding="utf-8")
    assert done.stderr.splitlines() == [
        "benchlog: results: no results logs in this folder",
        f"report.py: no records found in results; wrote {out} saying so"]


def test_memory_stays_flat_on_a_long_stream(tmp_path):
    """The report of a stream of a few hundred MB needs about the memory of
    one of a few records: it keeps what it draws, not what it reads."""
    one = tmp_path / "one.jsonl"
    one.write_text(lines_text(load("small.json")), encoding="utf-8")
    size = 200 << 20
    feed = ("import sys\n"
            f"head, *lines = open({str(one)!r}, 'rb').read().splitlines(True)\n"
            "body = b''.join(lines)\n"
            "out = sys.stdout.buffer\n"
            "out.write(head)\n"
            f"for _ in range({size} // len(body) + 1):\n"
            "    out.write(body)\n")
    measure = ("import resource, subprocess, sys\n"
               "feed = subprocess.Popen([sys.executable, '-c', sys.argv[1]], "
               "stdout=subprocess.PIPE) if sys.argv[1] else None\n"
               "done = subprocess.run(sys.argv[2:], stdin=feed.stdout if feed else None)\n"
               "if feed: feed.stdout.close(); feed.wait()\n"
               "report = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss\n"
               "print(done.returncode, report)\n")

    def peak(source_file, generator=""):
        done = subprocess.run([sys.executable, "-c", measure, generator, sys.executable, REPORT,
                               "--json", source_file, "-o", str(tmp_path / "r.html"),
                               "--program", "korrantis"], capture_output=True, text=True)
        status, kib = done.stdout.splitlines()[-1].split()
        assert status == "0", done.stderr
        return int(kib) / 1024

    small = peak(str(one))
    big = peak("/dev/stdin", feed)
    # Every korrantis record of every copy counted.
    head, *lines = one.read_bytes().splitlines(True)
    copies = size // len(b"".join(lines)) + 1
    per_copy = sum(1 for line in lines if json.loads(line)["record"]["program"] == "korrantis")
    assert f"latest of {copies * per_copy:,} records" in (tmp_path / "r.html").read_text(
        encoding="utf-8")
    # Held whole, the stream alone would take more than 200 MB.
    print(f"peak memory: {small:.0f} MB for one copy, {big:.0f} MB for 200 MB")
    assert big < small + 60, (small, big)
