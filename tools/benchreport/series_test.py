"""Tests of series.py: which records make a series, medians, legends and
the bounded history."""

import re

import pytest

from benchreport import page, records, series, source
from benchreport.testing import (
    make_page, programs_of, sections, chart_of, legend, series_ids, variants, daily, read_lines)


def test_one_series_per_machine_and_build(small_page, small):
    body = dict(sections(small_page))["brasmoor"]
    # Two machines with Linux/Intel v1.0, one of them also with Double
    # Precision v1.0 (two records, the latest drawn): three series.
    keys = {(r["machine_key"], r["build"]) for r in small["records"]
            if r["program"] == "brasmoor"}
    assert len(keys) == 3
    panels = chart_of(body)
    assert series_ids(panels) == {0, 1, 2}
    texts = legend(body)
    assert len(texts) == 3
    assert sum("Double Precision v1.0" in t for t in texts) == 1
    assert any("latest of 2 records" in t for t in texts)
    # Every one of the six panels draws each series once.
    assert len(re.findall(r'id="c\d+p\d+-series-0-0-\d"', "".join(panels))) == 6


def test_median_of_several_records_is_said_and_keeps_bad_records_apart(small):
    body = dict(sections(make_page(small, "median", "small-series-median.json")))["brasmoor"]
    # The Double Precision build has one good and one bad record: the good
    # one is its median series, the bad one is drawn on its own.
    dp = [t for t in legend(body) if "Double Precision v1.0" in t]
    assert len(dp) == 2
    assert sum("ERRORS" in t for t in dp) == 1


def test_a_median_series_keeps_its_good_records_not_their_figures(small):
    recs = [r for r in small["records"] if r["program"] == "korrantis"]
    figs = [f for f in small["figures"] if f["program"] == "korrantis"]
    # Three good records of one machine and build, and a bad one.
    doc = {"records": [], "figures": []}
    for n, check in enumerate(("pass", "pass", "fail", "pass"), 1):
        r = dict(recs[0], record=n, start=f"2026-12-22T20:0{n}:00", check=check)
        doc["records"].append(r)
        doc["figures"] += [dict(f, record=n, start=r["start"]) for f in figs]
    found = programs_of(doc, "median")["korrantis"].series
    assert [(s.mode, [r.record for r in s.records]) for s in found] == [
        ("median", [1, 2, 4]), ("single", [3])]
    assert found[0].label().count("median of 3 records") == 1
    # The median's figures are benchlog's (benchlog series), none the
    # report's; the bad record is drawn from its own figures.
    assert found[0].values == {} and found[0].samples == {}
    assert len(found[1].values) == len(figs)


def test_native_and_emulated_records_of_one_build_are_never_one_series(small):
    doc = variants(small, "korrantis", [
        {"start": "2026-12-22T20:01:56"},
        {"start": "2026-12-23T09:00:00", "emulated": True, "series": {"emulated": True}},
    ])
    found = programs_of(doc)["korrantis"].series
    assert [s.emulated for s in found] == [False, True]
    assert [s.total for s in found] == [1, 1]
    body = dict(sections(make_page(doc)))["korrantis"]
    texts = legend(body)
    assert len(texts) == 2
    assert " · native" in texts[0] and " · emulated" in texts[1]
    # Both records are drawn: the older native one is not hidden by the
    # newer emulated one.
    assert "not drawn (older)" not in body
    assert series_ids(chart_of(body)) == {0, 1}


def test_series_split_by_cpu_count_and_by_host(small):
    doc = variants(small, "korrantis", [
        {"start": "2026-12-22T20:01:00", "series": {"cpus": "2", "host": "pc-a"}},
        {"start": "2026-12-22T20:02:00", "series": {"cpus": "1", "host": "pc-a"}},
        {"start": "2026-12-22T20:03:00", "series": {"cpus": "2", "host": "pc-b"}},
        {"start": "2026-12-22T20:04:00", "series": {"cpus": "2", "host": "pc-a"}},
    ])
    found = programs_of(doc)["korrantis"].series
    assert [(s.key.host, s.key.cpus, s.total) for s in found] == [
        ("pc-a", "2", 2), ("pc-a", "1", 1), ("pc-b", "2", 1)]
    body = dict(sections(make_page(doc)))["korrantis"]
    texts = legend(body)
    assert [("host pc-a" in t, "run on 2 CPUs" in t) for t in texts] == [
        (True, True), (True, False), (False, True)]
    assert "run on 1 CPU," in texts[1]
    assert "latest of 2 records" in texts[0]
    # Each series its own colour: same machine, another CPU count or host.
    colours = re.findall(r'<li class="series"><span class="sw" style="border-top: 3px solid '
                         r'(#[0-9A-F]{6})', body)
    assert len(set(colours)) == 3


# The record objects as benchlog writes them: its check's verdict and the
# series it puts the record in.
NATIVE = {"program": "p", "machine_key": "m", "build": "B", "emulated": False, "host": None,
          "cpus": None}


@pytest.mark.parametrize("recs,mode,total,expected", [
    ([{"verdict": "OK", "check": "pass", "series": NATIVE, "start": "2026-12-22T20:00:13"}],
     "latest", 1, "M · B · native, record of 2026-12-22 20:00:13"),
    ([{"verdict": "OK", "check": "pass", "series": NATIVE, "start": "2026-12-22T20:00:13"}],
     "latest", 3, "M · B · native, latest of 3 records, 2026-12-22 20:00:13"),
    ([{"verdict": "INCOMPLETE", "check": "fail", "series": NATIVE, "interrupted": True,
       "start": "2026-12-22T20:00:13"}],
     "latest", 1, "M · B · native, record of 2026-12-22 20:00:13, INCOMPLETE (interrupted)"),
    ([{"verdict": "OK", "check": "pass", "emulated": True,
       "series": dict(NATIVE, emulated=True, cpus="2"), "fields": {"load1": "3.5", "cpus": "2"}}]
     * 2, "median", 2, "M · B · emulated · run on 2 CPUs, median of 2 records, "
     "BUSY load 3.5 on 2 CPUs"),
    ([{"verdict": "ERRORS", "check": "fail", "series": NATIVE, "start": "2026-12-22T20:00:13"}],
     "single", 4, "M · B · native, record of 2026-12-22 20:00:13, ERRORS"),
    ([{"verdict": "ERRORS", "check": "unverified", "check_note": "the log cannot tell",
       "derived_verdict": "OK", "start": "2026-12-22T20:00:13",
       "series": dict(NATIVE, host="pc", cpus="1"), "fields": {"host": "pc", "cpus": "1"}}],
     "latest", 1, "M · B · native · host pc · run on 1 CPU, record of 2026-12-22 20:00:13, "
     "unverified: the log cannot tell"),
])
def test_legend_says_how_each_series_was_made(recs, mode, total, expected):
    recs = [records.Record.from_json(dict(r, machine="M", build="B")) for r in recs]
    s = series.Series(series.SeriesKey.of(recs[-1]), recs, mode, total=total)
    assert s.label() == expected


@pytest.mark.parametrize("dates,step,points", [
    (daily("2026-01-01", 366), "date", 366),
    # One more: the latest of each ISO week (2026-01-01 is a Thursday of
    # week 1; 2027-01-02 a Saturday of week 53).
    (daily("2026-01-01", 367), "week", 53),
    (daily("2020-01-01", 366 * 7 + 10), "month", 85),
    (daily("1990-01-01", 366 * 31), "year", 32),
])
def test_a_long_history_is_drawn_by_week_month_or_year(dates, step, points):
    history = {d: {"k": float(i)} for i, d in enumerate(dates)}
    shown, what = series.bounded_history(history)
    assert what == step
    assert len(shown) == points <= series.HISTORY_POINTS
    # Each point is the latest date of its period, with that date's values.
    assert list(shown)[-1] == dates[-1]
    assert all(shown[d] is history[d] for d in shown)
    if step == "month":
        assert list(shown)[:2] == ["2020-01-31", "2020-02-29"]


def test_long_history_lists_a_bounded_number_of_records(small):
    doc = variants(small, "korrantis", [{"start": f"2026-12-22T20:{n:02}:00"}
                                        for n in range(30)])
    c = series.Collector(list_limit=5)
    for line in source.document_lines(doc, "doc"):
        c.add(line)
    body = page.make_page(c, page.PageInfo())
    rows = re.findall(r'<tr><td title="', body)
    # The five first records and the drawn (latest) one.
    assert len(rows) == 6
    assert "… and 24 more records not listed" in body
    assert ">test/Korrantis.txt #30</td>" not in body  # file names come from the fixture
    assert "latest of 30 records, 2026-12-22 20:29:00" in body


def test_thinned_lines_have_no_median():
    with pytest.raises(source.InputError, match=re.escape(
            "history-thin1.jsonl: line 9: benchlog left out records of this series (--thin), "
            "so no median can be drawn")):
        series.collect(read_lines("history-thin1.jsonl"), "median").result()
