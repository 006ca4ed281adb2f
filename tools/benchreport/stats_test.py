"""Tests of stats.py and of what the page makes of benchlog's statistics:
the steps of a history listed and marked, a set of rounds drawn as its
median with its range; every number and text of them benchlog's.  The
fixtures are benchlog's own output, written with --share-safe:
slowed.json and slowed-steps.json (`benchlog json` and `benchlog steps
--json` of benchlog/testdata/slowed, a board 15 % slower from 2026-11-09
on), set.json and set-sets.json (`benchlog json` and `benchlog sets
--json` of benchlog/testdata/set, three rounds of ostrelle)."""

import os
import re
import subprocess
import sys

import pytest

from benchreport import page, source, stats
from benchreport.testing import (DATA, REPORT, TOOLS, built_benchlog_reason, collect, histories,
                                 load, sections)

REPO = os.path.dirname(TOOLS)


def stats_of(sets=None, steps=None):
    s = stats.Stats()
    if sets:
        s.sets = stats.read_sets(load(sets), sets)
    if steps:
        stats.read_steps(load(steps), steps, s)
    return s


def page_of(doc, s):
    info = page.PageInfo(sources=["test"], suite_version="1234abc",
                         generated="2026-12-25 08:00:00 UTC")
    return page.make_page(collect(load(doc)), info, None, s)


def test_steps_are_listed_at_the_top_largest_first_and_marked():
    text = page_of("slowed.json", stats_of(steps="slowed-steps.json"))
    top = text.index('<section id="steps">')
    assert top < text.index('<section id="ostrelle"')
    listed = re.findall(r'<li class="(\w+)"><b>([^<]*)</b>: ([^<]*)</li>',
                        text[top:text.index("</section>", top)])
    assert len(listed) == 12
    assert all(cls == "busy" for cls, _, _ in listed)      # every one slower
    assert {who for _, who, _ in listed} == {
        "ostrelle · SOC2000 Cortex-A7 (4 CPUs) · Linux/ARM V7A v1.0 · native"}
    # In benchlog's order: the largest first (the seconds, x1.18).
    assert listed[0][2] == ("Seconds, 2 threads (seconds) stepped on 2026-11-09 from 0.710 to "
                            "0.840 (×1.18, slower; p=0.002)")
    assert ("Dhrystones per Second, 1 thread (Dhrys/sec) stepped on 2026-11-09 from 3100530 "
            "to 2632818 (×0.849, slower; p=0.003)") in [t for _, _, t in listed]
    # The history chart marks each step of a figure it draws (the seconds
    # are no chart's), at its date.
    (_, chart), = histories(dict(sections(text))["ostrelle"])
    assert "16 run dates, 2026-09-07 to 2026-12-21; the latest record of each date; 8 steps marked)" \
        in chart
    assert len(re.findall(r'id="h\d+s0p\d+-step-0-\d+-\d+"', chart)) == 8
    assert chart.count("×0.849") == 8


def test_no_steps_said_and_nothing_without_benchlog_steps():
    doc = load("slowed-steps.json")
    doc["steps"] = []
    s = stats.Stats()
    stats.read_steps(doc, "test", s)
    info = page.PageInfo(sources=["test"], generated="now")
    text = page.make_page(collect(load("slowed.json")), info, None, s)
    assert ('<section id="steps"><h2>Steps</h2><p>No steps in the histories of the 1 series '
            "with enough run dates.</p></section>") in text
    assert "step-" not in text
    plain = page.make_page(collect(load("slowed.json")), info)
    assert '<section id="steps">' not in plain


def test_a_set_is_drawn_as_its_median_with_its_range():
    s = stats_of(sets="set-sets.json")
    text = page_of("set.json", s)
    body = dict(sections(text))["ostrelle"]
    assert "median of 3 rounds of set 20270104T151436Z-17664, 2027-01-04 15:14:46" in body
    # The table: benchlog's median, range, rounds and spread of each figure.
    assert ("<td>64425717 <span class=\"rng\">(63907900–67514667; 3 rounds, spread "
            "1.2 %)</span></td>") in body
    assert "(307214223–330391344; 3 rounds, spread 4.0 %)" in body
    # The chart: a range bar at each point of the series.
    assert len(re.findall(r'id="c\d+p\d+-range-0-\d+-\d+"', body)) == 2
    # The latest record alone, without the set's statistics.
    plain = dict(sections(page_of("set.json", stats.Stats())))["ostrelle"]
    assert "range-" not in plain and "rounds, spread" not in plain
    assert "<td>64425717</td>" in plain


def test_a_set_of_other_records_is_not_applied():
    doc = load("set-sets.json")
    doc["sets"][0]["records"] = [{"file": "elsewhere/Ostrelle.txt", "record": 3, "round": 3}]
    s = stats.Stats(sets=stats.read_sets(doc, "test"))
    assert "rounds, spread" not in page_of("set.json", s)


def test_set_figure_texts():
    # The spread as benchlog's text gives it, never formatted here.
    texts = ("1.00", "0.900", "1.10")
    cases = [(stats.SetFigure(5, 1.0, 0.9, 1.1, 0.031, False, texts, "3.1 %"),
              "5 rounds, spread 3.1 %"),
             (stats.SetFigure(3, 1.0, 0.9, 1.1, 0.062, True, texts, "6.2 %"),
              "3 rounds, spread 6.2 %, noisy"),
             (stats.SetFigure(3, 1.0, 0.9, 1.1, 0.062, False, texts, "benchlog's"),
              "3 rounds, spread benchlog's"),
             (stats.SetFigure(1, 1.0, 1.0, 1.0, None, False, texts, None),
              "1 round, no spread")]
    for f, text in cases:
        assert f.text() == text
    # benchlog's own: three rounds of ostrelle.
    (rs,) = stats.read_sets(load("set-sets.json"), "set-sets.json")
    assert [f.text() for f in rs.figures.values()][:2] == ["3 rounds, spread 2.4 %",
                                                           "3 rounds, spread 2.2 %"]


@pytest.mark.parametrize("reader, doc, says", [
    ("sets", [], "not the output of benchlog sets --json"),
    ("sets", {"sets": [{"id": "x", "series": "no"}]}, "set 1: \"series\" is not an object"),
    ("steps", {"series": []}, "not the output of benchlog steps --json"),
    ("steps", {"steps": [{"series": {}}]}, "step 1: not a step with a \"figure\" object"),
    ("steps", {"steps": [{"series": {}, "figure": {}, "before": 1, "after": "2", "ratio": 2,
                          "p": 0.01}]}, "step 1: before, after, ratio and p must be numbers"),
    ("steps", {"steps": [{"series": {}, "figure": {}, "before": 1, "after": 2, "ratio": 2,
                          "p": 0.01, "before_text": "1.00", "after_text": "2.00",
                          "ratio_text": "2.00"}]},
     "step 1: before_text, after_text, ratio_text and p_text must be texts (benchlog too old)"),
    ("sets", {"sets": [{"id": "x", "series": {}, "figures": [
        {"median": 1, "min": 1, "max": 1, "median_text": "1.00", "min_text": "1.00",
         "max_text": "1.00"}]}]}, "set 1: a figure without spread_text (benchlog too old)"),
])
def test_documents_that_are_not_benchlogs_are_said(reader, doc, says):
    with pytest.raises(source.InputError, match=re.escape(f"where: {says}")):
        if reader == "sets":
            stats.read_sets(doc, "where")
        else:
            stats.read_steps(doc, "where", stats.Stats())


BUILT = source.find_benchlog(None)
NO_BENCHLOG = built_benchlog_reason()


@pytest.mark.skipif(NO_BENCHLOG is not None, reason=str(NO_BENCHLOG))
def test_report_of_the_logs_runs_benchlog_sets_and_steps(tmp_path):
    out = tmp_path / "r.html"
    logs = os.path.join(REPO, "benchlog", "testdata")
    done = subprocess.run([sys.executable, REPORT, "--benchlog", BUILT, "-o", str(out),
                           os.path.join(logs, "slowed"), os.path.join(logs, "set")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    text = out.read_text(encoding="utf-8")
    assert "<p>12 steps where a figure's history stepped and held" in text
    assert "3 rounds, spread 1.2 %" in text
    # The same from the files, with --json.
    done = subprocess.run([sys.executable, REPORT, "-o", str(out), "--json",
                           os.path.join(DATA, "slowed.json"), "--steps",
                           os.path.join(DATA, "slowed-steps.json")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "<p>12 steps where" in out.read_text(encoding="utf-8")


def test_a_failed_statistics_run_is_said_and_writes_no_page(tmp_path):
    fake = tmp_path / "benchlog"
    fake.write_text("#!/bin/sh\n[ \"$1\" = --version ] && exit 2\n"
                    "case $1 in steps) exit 3;; sets) echo '{\"sets\": []}'; exit 0;; esac\n"
                    f"cat {os.path.join(DATA, 'slowed.json')}\n")
    fake.chmod(0o755)
    out = tmp_path / "r.html"
    done = subprocess.run([sys.executable, REPORT, "--benchlog", str(fake), "-o", str(out), "x"],
                          capture_output=True, text=True)
    assert done.returncode == 2
    assert done.stderr == f"report.py: {fake} steps ended with status 3\n"
    assert not out.exists()
