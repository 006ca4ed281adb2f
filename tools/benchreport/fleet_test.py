"""Tests of fleet.py and the fleet page: a fleet run of three hosts, one
gathered, one whose package copy failed on a full disk, one lost mid-run
(tools/testdata/report/fleet: the summary as make fleet writes it, the
gathered host's run, an older run of the failed host, and benchlog's JSON
Lines of both runs in fleet.jsonl)."""

import copy
import html
import json
import os
import re
import subprocess
import sys

import pytest

from benchreport import fleet, page, series, source
from benchreport.testing import DATA, REPORT, assert_well_formed

RUN = "20270104T152406.158359Z-a500eb"
FLEET = os.path.join(DATA, "fleet")
SUMMARY = os.path.join(FLEET, f"summary-{RUN}.json")
LINES = os.path.join(DATA, "fleet.jsonl")


def read_lines():
    with open(LINES, "rb") as f:
        return list(source.read_stream(f, LINES).lines)


def fleet_page(lines, summary=SUMMARY):
    run = fleet.read_summary(summary)
    run.start_reading()
    collector = series.Collector()
    for line in lines:
        collector.add(line)
        run.add(line)
    info = page.PageInfo(sources=["test"], suite_version="1234abc",
                         generated="2027-01-04 16:00:00 UTC")
    return page.make_page(collector, info, fleet=run)


def fleet_rows(text):
    """Per host row: host, status, reason, check and figure cells, as text."""
    m = re.search(r'<table class="fleet">(.*?)</table>', text, re.S)
    assert m, "no fleet table"
    rows = re.findall(r"<tr><th>([^<]*)</th>(<td.*?)</tr>", m.group(1), re.S)
    out = {}
    for host, cells in rows:
        out[html.unescape(host)] = [html.unescape(re.sub(r"<br>", " | ", re.sub(
            r"<(?!br>)[^>]+>", "", c))).strip()
            for c in re.findall(r"<td[^>]*>(.*?)</td>", cells, re.S)]
    return out


def heads(text):
    m = re.search(r'<table class="fleet"><tr>(.*?)</tr>', text, re.S)
    return [html.unescape(re.sub(r"<[^>]+>", " ", h)).split() for h in
            re.findall(r"<th>(.*?)</th>", m.group(1), re.S)]


@pytest.fixture(scope="module")
def page_text():
    return fleet_page(read_lines())


def test_every_host_of_the_summary_has_its_row_in_order(page_text):
    rows = fleet_rows(page_text)
    assert list(rows) == ["board-g1", "board-f2", "board-l3"]
    cases = {
        # host: status, reason (or results folder), check, figures (quennick, ostrelle)
        "board-g1": ("gathered", f"/lab/fleet-results/board-g1/{RUN}",
                     "2 records, all passed", ["4739 · 19124", "37749476 · 126724384"]),
        "board-f2": ("failed", "copy the package to the host failed: Failed to replace file: "
                     "/home/lab/suite/.ansible/tmp/benchsuite-c3d8f93-x86_64.tar.gz: [Errno 28] "
                     "No space left on device", "", ["", ""]),
        "board-l3": ("failed", "lost mid-run: no answer for 4 s (Data could not be sent to "
                     'remote host "10.77.0.14".', "", ["", ""]),
    }
    for host, (status, reason, check, figures) in cases.items():
        status_cell, reason_cell, check_cell, *figure_cells = rows[host]
        assert status_cell == status, host
        # The lost host's reason is long: its start is enough.
        assert reason_cell == reason or (host == "board-l3" and reason_cell.startswith(reason)), host
        assert check_cell == check, host
        assert figure_cells == figures, host
    # The failed host's older run is in the input, drawn in its section,
    # and not in this run's row.
    assert "board-f2/20261228T090000.000001Z-0c0ffe/Ostrelle.txt" in page_text
    assert '<td class="v-ok">gathered</td>' in page_text
    assert page_text.count('<td class="v-fail">failed</td>') == 2
    assert_well_formed(page_text)


def test_caption_and_headline_columns(page_text):
    assert ("<h2>Fleet run 20270104T152406.158359Z-a500eb</h2><p>3 hosts: 1 gathered, "
            "2 failed; <b>not all passed</b>, the playbook ended: complete") in page_text
    assert heads(page_text) == [
        ["host"], ["status"], ["reason,", "results"], ["check"],
        ["quennick", "MWIPS", "threads:", "1", "and", "8"],
        ["ostrelle", "Dhrystones", "per", "Second", "(Dhrys/sec)", "threads:", "1", "and", "8"]]
    # Before the programs' sections, and only when a summary is given.
    assert page_text.index('id="fleet"') < page_text.index('data-program="quennick"')
    info = page.PageInfo(sources=["test"])
    plain = page.make_page(series.collect(read_lines()), info)
    assert 'id="fleet"' not in plain


def test_a_record_that_did_not_pass_is_named_in_its_hosts_row():
    lines = read_lines()
    bad = []
    for line in lines:
        rec = copy.deepcopy(line.record)
        if rec["program"] == "ostrelle" and "board-g1" in rec["file"]:
            # What benchlog writes of a record its program marked with errors.
            rec.update(verdict="ERRORS", derived_verdict="ERRORS", check="fail")
        bad.append(source.Line(rec, None, (0, 0), line.figures(), line.where))
    rows = fleet_rows(fleet_page(bad))
    assert rows["board-g1"][2] == "1 of 2 records did not pass"
    assert rows["board-g1"][4] == "37749476 · 126724384 | ERRORS"
    assert rows["board-g1"][3] == "4739 · 19124"


def test_a_gathered_host_whose_run_is_not_in_the_input_says_so():
    lines = [ln for ln in read_lines() if "board-g1" not in ln.record["file"]]
    rows = fleet_rows(fleet_page(lines))
    assert rows["board-g1"][:3] == ["gathered", f"/lab/fleet-results/board-g1/{RUN}",
                                    "no records of this run in the input"]
    # No program of the run: no figure columns.
    assert len(rows["board-g1"]) == 3


@pytest.mark.parametrize("folder,file,matches", [
    ("/lab/fleet-results/board-g1/R", "fleet-results/board-g1/R/Ostrelle.txt", True),
    ("/lab/fleet-results/board-g1/R", "/lab/fleet-results/board-g1/R/Ostrelle.txt", True),
    ("/lab/fleet-results/board-g1/R", "board-g1/R/./Ostrelle.txt", True),
    ("/lab/fleet-results/board-g1/R", "fleet-results/board-g1/R2/Ostrelle.txt", False),
    ("/lab/fleet-results/board-g1/R", "fleet-results/board-g10/R/Ostrelle.txt", False),
    ("/lab/fleet-results/board-g1/R", "R/Ostrelle.txt", False),
    ("", "board-g1/R/Ostrelle.txt", False),
])
def test_a_record_is_of_the_run_in_the_folder_the_summary_names(folder, file, matches):
    run = fleet.FleetRun("R", "complete", True, "passed",
                         [fleet.FleetHost("board-g1", "gathered", folder=folder)])
    run.start_reading()
    line = read_lines()[0]
    run.add(source.Line(dict(line.record, file=file), None, (0, 0), line.figures(), "t"))
    assert bool(run.hosts[0].programs()) == matches


@pytest.mark.parametrize("text,message", [
    ("{", "not JSON"),
    ("[]", "not a fleet run's summary"),
    ('{"run": "R"}', "not a fleet run's summary"),
    ('{"hosts": [{"host": "h1"}]}', "host 1 of the summary has no host name or status"),
    ('{"hosts": [{"host": "h1", "status": "gathered"}, "h2"]}',
     "host 2 of the summary has no host name or status"),
])
def test_a_summary_that_is_none_is_refused_in_words(tmp_path, text, message):
    path = tmp_path / "summary.json"
    path.write_text(text, encoding="utf-8")
    with pytest.raises(source.InputError, match=re.escape(message)):
        fleet.read_summary(str(path))


def test_command_line_draws_the_fleet_page(tmp_path):
    out = tmp_path / "report.html"
    done = subprocess.run([sys.executable, REPORT, "--json", LINES, "--fleet", SUMMARY,
                           "-o", str(out)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert list(fleet_rows(out.read_text(encoding="utf-8"))) == ["board-g1", "board-f2",
                                                                 "board-l3"]
    missing = tmp_path / "none.json"
    done = subprocess.run([sys.executable, REPORT, "--json", LINES, "--fleet", str(missing),
                           "-o", str(out)], capture_output=True, text=True)
    assert done.returncode == 2
    assert done.stderr == f"report.py: cannot read {missing}: No such file or directory\n"


def test_each_status_in_its_colour_and_the_runs_verdict(tmp_path):
    hosts = [("h-gathered", "gathered", "v-ok"), ("h-failed", "failed", "v-fail"),
             ("h-running", "running", "v-pending"), ("h-waiting", "not started", "v-pending")]
    path = tmp_path / "summary.json"
    for all_passed, said in ((True, "; all passed"), (False, "; <b>not all passed</b>"),
                             (None, "")):
        path.write_text(json.dumps({
            "run": "R", "ended": "was interrupted by SIGINT", "all_passed": all_passed,
            "hosts": [{"host": h, "status": status, "reason": "", "folder": ""}
                      for h, status, _ in hosts]}), encoding="utf-8")
        text = fleet_page(read_lines(), str(path))
        assert (f"<p>4 hosts: 1 gathered, 1 failed, 1 running, 1 not started{said}, the "
                "playbook ended: was interrupted by SIGINT (from") in text
        for host, status, cls in hosts:
            assert f'<tr><th>{host}</th><td class="{cls}">{status}</td>' in text


def test_a_failed_host_with_partial_results_shows_them(tmp_path):
    # A run past its bound is stopped: failed, and what it measured came home.
    doc = json.loads(open(SUMMARY, encoding="utf-8").read())
    doc["hosts"][0].update(status="failed", reason="the run passed its time bound of 2 s and "
                           "was stopped (status 124)")
    path = tmp_path / "summary.json"
    path.write_text(json.dumps(doc), encoding="utf-8")
    rows = fleet_rows(fleet_page(read_lines(), str(path)))
    assert rows["board-g1"] == [
        "failed", "the run passed its time bound of 2 s and was stopped (status 124) | "
        f"/lab/fleet-results/board-g1/{RUN}", "2 records, all passed", "4739 · 19124",
        "37749476 · 126724384"]


def test_the_summarys_texts_are_escaped(tmp_path):
    hostile = '<script>alert("x")</script> & "\''
    doc = json.loads(open(SUMMARY, encoding="utf-8").read())
    doc["run"] = hostile
    for h in doc["hosts"]:
        h.update(host=h["host"] + hostile, reason=hostile, status=hostile)
    path = tmp_path / "summary.json"
    path.write_text(json.dumps(doc), encoding="utf-8")
    text = fleet_page(read_lines(), str(path))
    assert "<script" not in text
    assert_well_formed(text)
    assert list(fleet_rows(text)) == [f"board-{n}{hostile}" for n in ("g1", "f2", "l3")]
