"""Tests of the HTML report, on benchlog JSON made from small logs.

Run: /usr/bin/python3 -m pytest tools/report_test.py
"""

import copy
import datetime
import html.parser
import io
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from benchreport import draw, layouts, page, records, series, source  # noqa: E402

DATA = os.path.join(HERE, "testdata", "report")
REPORT = os.path.join(HERE, "report.py")
SVG = "{http://www.w3.org/2000/svg}"
# The two machines of small.json: this machine under load, and one idle
# machine (a record of this machine whose /proc text and model were edited,
# so that the machines differ).
BUSY = "Example Cloud Machine, AMD EPYC (15 CPUs)"
IDLE = "Standard PC, AMD EPYC 7B13 (15 CPUs)"
# The board of board.json: an invented board in the real /proc format.
BOARD = "SOC2000 Cortex-A7 (4 CPUs)"


def load(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return json.load(f)


def collect(doc, mode="latest", **options):
    return series.collect(source.document_lines(doc, "test"), mode, **options)


def make_page(doc, mode="latest"):
    info = page.PageInfo(sources=["test"], suite_version="1234abc",
                         generated="2026-12-25 08:00:00 UTC", mode=mode)
    return page.make_page(collect(doc, mode), info)


def programs_of(doc, mode="latest"):
    return {p.name: p for p in collect(doc, mode).result()}


def lines_text(doc):
    """The document in benchlog's JSON Lines form: each figure without the
    keys its record holds."""
    out = [json.dumps({k: v for k, v in doc.items() if k not in ("records", "figures")})]
    for line in source.document_lines(doc, "doc"):
        figures = [{k: v for k, v in f.items() if k not in source.RECORD_KEYS}
                   for f in line.figures()]
        out.append(json.dumps({"record": line.record, "figures": figures},
                              separators=(",", ":")))
    return "\n".join(out) + "\n"


@pytest.fixture(scope="module")
def small():
    return load("small.json")


@pytest.fixture(scope="module")
def small_page(small):
    return make_page(small)


@pytest.fixture(scope="module")
def suite_page():
    return make_page(load("suite.json"))


def sections(page_text):
    return re.findall(r'<section id="[^"]+" data-program="([^"]+)">(.*?)</section>',
                      page_text, re.S)


def svgs(text):
    return re.findall(r"<svg\b.*?</svg>", text, re.S)


def chart_of(body):
    """The SVG panels of a section's chart (not its history charts)."""
    m = re.search(r'<figure class="chart-[^"]+">(.*?)</figure>', body, re.S)
    return svgs(m.group(1)) if m else []


def histories(body):
    return re.findall(r'<div class="history" data-series="(\d+)">(.*?)</div></div>', body, re.S)


def svg_texts(svg):
    root = ET.fromstring(svg)
    return ["".join(t.itertext()) for t in root.iter(SVG + "text")]


def chart_texts(body):
    return [t for svg in chart_of(body) for t in svg_texts(svg)]


def legend(body):
    """The texts of the chart's legend: one per series."""
    return [html.unescape(re.sub(r"<[^>]+>", "", t)).strip()
            for t in re.findall(r'<li class="series">(.*?)</li>', body, re.S)]


def series_ids(svg_list):
    """The series drawn in a chart: every line or bar carries the id
    c<chart>p<panel>-series-<series>-<line>-...-<panel>."""
    return {int(m) for svg in svg_list for m in re.findall(r'id="c\d+p\d+-series-(\d+)-[\d-]+"', svg)}


class TagChecker(html.parser.HTMLParser):
    """Every element that is opened is closed, in order."""
    VOID = {"meta", "br", "img", "hr", "input", "link", "col", "wbr"}

    def __init__(self):
        super().__init__()
        self.stack, self.errors = [], []

    def handle_starttag(self, tag, attrs):
        if tag not in self.VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        pass

    def handle_endtag(self, tag):
        if tag in self.VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes {self.stack[-1:] or 'nothing'}")
            return
        self.stack.pop()


def assert_well_formed(page_text):
    for svg in svgs(page_text):
        ET.fromstring(svg)
    checker = TagChecker()
    checker.feed(page_text)
    checker.close()
    assert checker.errors == []
    assert checker.stack == []


# ---------------------------------------------------------------------------
# Sections, series and legends


def test_sections_and_charts_only_for_the_programs_in_the_input(small_page, small):
    programs = [p for p, _ in sections(small_page)]
    assert programs == ["brasmoor", "korrantis"]
    panels = {"brasmoor": 6, "korrantis": 3}
    for program, body in sections(small_page):
        assert len(re.findall(r'<figure class="chart-', body)) == 1, program
        assert len(chart_of(body)) == panels[program], program
    # A page made from one program's records has that section alone.
    only = copy.deepcopy(small)
    only["records"] = [r for r in only["records"] if r["program"] == "korrantis"]
    only["figures"] = [f for f in only["figures"] if f["program"] == "korrantis"]
    text = make_page(only)
    assert [p for p, _ in sections(text)] == ["korrantis"]
    assert "brasmoor" not in text
    # A record cut short before its first figure still has its section and
    # its verdict, but no chart.
    only["figures"] = []
    only["records"][0].update(verdict="INCOMPLETE", derived_verdict="INCOMPLETE")
    text = make_page(only)
    body = dict(sections(text))["korrantis"]
    assert svgs(body) == []
    assert "No figures in these records." in body
    assert '<td class="v-incomplete">INCOMPLETE</td>' in body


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
    body = dict(sections(make_page(small, mode="median")))["brasmoor"]
    # The Double Precision build has one good and one bad record: the good
    # one is its median series, the bad one is drawn on its own.
    dp = [t for t in legend(body) if "Double Precision v1.0" in t]
    assert len(dp) == 2
    assert sum("ERRORS" in t for t in dp) == 1


def test_median_is_the_median_of_the_good_records(small):
    recs = [r for r in small["records"] if r["program"] == "korrantis"]
    figs = [f for f in small["figures"] if f["program"] == "korrantis"]
    # Three records of one machine and build, figures scaled 1, 2 and 4.
    doc = {"records": [], "figures": []}
    for n, scale in enumerate((1, 2, 4), 1):
        r = dict(recs[0], record=n, start=f"2026-12-22T20:0{n}:00")
        doc["records"].append(r)
        doc["figures"] += [dict(f, record=n, start=r["start"], value=f["value"] * scale)
                           for f in figs]
    found = programs_of(doc, "median")["korrantis"].series
    assert len(found) == 1
    first = figs[0]
    assert found[0].values[records.figure_key(first)] == first["value"] * 2
    assert found[0].label().count("median of 3 records") == 1


def variants(small, program, changes):
    """The program's latest record of the busy machine, once per change
    (a dict of record keys, with "fields" merged), with its figures."""
    base = max((r for r in small["records"] if r["program"] == program
                and r["machine"] == BUSY and r["verdict"] == "OK"),
               key=lambda r: r["start"])
    figs = [f for f in small["figures"] if (f["file"], f["record"]) == (base["file"],
                                                                         base["record"])]
    doc = {"records": [], "figures": []}
    for n, change in enumerate(changes, 1):
        rec = copy.deepcopy(base)
        rec["record"] = n
        for key, value in change.items():
            if key == "fields":
                rec["fields"].update(value)
            else:
                rec[key] = value
        doc["records"].append(rec)
        doc["figures"] += [dict(f, record=n, start=rec["start"],
                                emulated=rec["emulated"]) for f in figs]
    return doc


def test_native_and_emulated_records_of_one_build_are_never_one_series(small):
    doc = variants(small, "korrantis", [
        {"start": "2026-12-22T20:01:56"},
        {"start": "2026-12-23T09:00:00", "emulated": True},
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
        {"start": "2026-12-22T20:01:00", "fields": {"cpus": "2", "host": "pc-a"}},
        {"start": "2026-12-22T20:02:00", "fields": {"cpus": "1", "host": "pc-a"}},
        {"start": "2026-12-22T20:03:00", "fields": {"cpus": "2", "host": "pc-b"}},
        {"start": "2026-12-22T20:04:00", "fields": {"cpus": "2", "host": "pc-a"}},
    ])
    found = programs_of(doc)["korrantis"].series
    assert [(s.key.host, s.key.cpus, s.total) for s in found] == [
        ("pc-a", 2, 2), ("pc-a", 1, 1), ("pc-b", 2, 1)]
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


@pytest.mark.parametrize("recs,mode,total,expected", [
    ([{"verdict": "OK", "start": "2026-12-22T20:00:13"}], "latest", 1,
     "M · B · native, record of 2026-12-22 20:00:13"),
    ([{"verdict": "OK", "start": "2026-12-22T20:00:13"}], "latest", 3,
     "M · B · native, latest of 3 records, 2026-12-22 20:00:13"),
    ([{"verdict": "INCOMPLETE", "interrupted": True, "start": "2026-12-22T20:00:13"}],
     "latest", 1, "M · B · native, record of 2026-12-22 20:00:13, INCOMPLETE (interrupted)"),
    ([{"verdict": "OK", "emulated": True, "fields": {"load1": "3.5", "cpus": "2"}}] * 2,
     "median", 2, "M · B · emulated · run on 2 CPUs, median of 2 records, "
     "BUSY load 3.5 on 2 CPUs"),
    ([{"verdict": "ERRORS", "start": "2026-12-22T20:00:13"}], "single", 4,
     "M · B · native, record of 2026-12-22 20:00:13, ERRORS"),
    ([{"verdict": "ERRORS", "check_note": "threaded solves differ in the last bits",
       "derived_verdict": "OK", "start": "2026-12-22T20:00:13",
       "fields": {"host": "pc", "cpus": "1"}}], "latest", 1,
     "M · B · native · host pc · run on 1 CPU, record of 2026-12-22 20:00:13, "
     "pass: threaded solves differ in the last bits"),
])
def test_legend_says_how_each_series_was_made(recs, mode, total, expected):
    recs = [records.Record.from_json(dict(r, machine="M", build="B")) for r in recs]
    s = series.Series(series.SeriesKey.of(recs[-1]), recs, mode, total=total)
    assert s.label() == expected


# ---------------------------------------------------------------------------
# Axes, scales and numbers


def test_axis_labels_and_units(small_page):
    body = dict(sections(small_page))
    texts = chart_texts(body["brasmoor"])
    assert texts.count("threads") == 6
    assert texts.count("MFLOPS") + texts.count("MFLOPS (log scale)") == 6
    assert "2 operations per word, 12.8 KB" in texts
    assert "32 operations per word, 12800 KB" in texts
    texts = chart_texts(body["korrantis"])
    assert texts.count("stride (words of 4 bytes between reads)") == 3
    assert sum(t in ("MB/S (1 MB = 10⁶ bytes)", "MB/S (1 MB = 10⁶ bytes) (log scale)")
               for t in texts) == 3
    assert {"12.3 KB", "122.9 KB", "12288 KB"} <= set(texts)
    assert {"1 thread", "2 threads", "4 threads", "8 threads"} <= set(
        re.sub(r"<[^>]+>|●|■|▲|◆", "", t).strip()
        for t in re.findall(r'<li class="marker">(.*?)</li>', body["korrantis"]))


def test_log_axis_where_the_series_of_a_panel_span_more_than_a_decade(small):
    board = load("board.json")
    doc = {"records": [r for r in small["records"] if r["program"] == "brasmoor"
                       and r["build"] == "Linux/Intel v1.0"] + board["records"],
           "figures": [f for f in small["figures"] if f["program"] == "brasmoor"
                       and f["build"] == "Linux/Intel v1.0"] + board["figures"]}
    body = dict(sections(make_page(doc)))["brasmoor"]
    assert any(BOARD in t for t in legend(body))
    # The PC's figures are 5 to 100 times the board's: every panel whose
    # figures span more than ten times has a logarithmic value axis.
    progs = programs_of(doc)
    found = progs["brasmoor"].series
    panels = layouts.gather(layouts.LAYOUTS["brasmoor"], found)
    spans = [draw.spans_decade(draw.panel_values(p, found)) for p in panels.values()]
    assert sum(spans) >= 4
    for svg, span in zip(chart_of(body), spans):
        texts = svg_texts(svg)
        assert ("MFLOPS (log scale)" in texts) == span
        assert ("MFLOPS" in texts) == (not span)
    # The PC's machine alone spans less than a decade: linear from zero.
    alone = {"records": doc["records"][:1],
             "figures": [f for f in doc["figures"] if f["file"] == doc["records"][0]["file"]
                         and f["record"] == doc["records"][0]["record"]]}
    body = dict(sections(make_page(alone)))["brasmoor"]
    assert all("MFLOPS (log scale)" not in svg_texts(svg) for svg in chart_of(body))


@pytest.mark.parametrize("value,text", [
    (0.001234, "0.00123"), (0.00512, "0.00512"), (0.5, "0.500"), (1.0, "1.00"),
    (12.345, "12.3"), (123.45, "123"), (999.4, "999"), (1334.0, "1,334"),
    (18234.6, "18,235"), (0, "0"), (-0.0456, "-0.0456"),
])
def test_three_significant_digits(value, text):
    assert draw.sig3(value) == text


def test_ratios_of_machines_far_apart_keep_three_digits(small):
    board = load("board.json")
    doc = {"records": [r for r in small["records"] if r["program"] == "brasmoor"
                       and r["machine"] == IDLE] + board["records"],
           "figures": [f for f in small["figures"] if f["program"] == "brasmoor"
                       and f["machine"] == IDLE] + board["figures"]}
    body = dict(sections(make_page(doc)))["brasmoor"]
    ratio = re.search(r'<table class="ratio">.*?</table>', body, re.S).group(0)
    means = re.findall(r"<td><b>([^<]+)</b>", ratio)
    assert len(means) == 6
    for mean in means:
        assert mean != "0.00" and float(mean) > 0
        assert len(mean.replace("0.", "").lstrip("0")) == 3, mean


# ---------------------------------------------------------------------------
# Verdicts, busy machines, gaps


def test_a_record_with_errors_shows_its_verdict_and_is_dashed(small_page, small):
    bad = [r for r in small["records"] if r["verdict"] != "OK"]
    assert [r["verdict"] for r in bad] == ["ERRORS"]
    body = dict(sections(small_page))["brasmoor"]
    assert '<td class="v-errors">ERRORS</td>' in body
    assert "did not pass" in body
    texts = [t for t in legend(body) if "Double Precision v1.0" in t]
    assert len(texts) == 1 and "ERRORS" in texts[0]
    assert legend(body).index(texts[0]) == 2
    # Its lines are dashed, the good series' are solid.
    checked = 0
    for svg in chart_of(body):
        root = ET.fromstring(svg)
        for g in root.iter(SVG + "g"):
            gid = g.get("id", "")
            m = re.fullmatch(r"c\d+p\d+-series-(\d+)-[\d-]+", gid)
            if not m:
                continue
            style = " ".join(p.get("style", "") for p in g.iter(SVG + "path"))
            dashed = "stroke-dasharray" in style
            assert dashed == (m.group(1) == "2"), gid
            checked += 1
    assert checked == 18


def test_dravolt_last_bits_pass_is_amber_with_its_sentence():
    doc = load("suite.json")
    rec = next(r for r in doc["records"] if r["program"] == "dravolt")
    explained = dict(rec, derived_verdict="OK",
                     check_note="threaded solves differ in the last bits")
    doc = {"records": [explained],
           "figures": [f for f in doc["figures"] if f["program"] == "dravolt"]}
    body = dict(sections(make_page(doc)))["dravolt"]
    sentence = "pass: threaded solves differ in the last bits"
    assert f'<td class="v-lastbits">{sentence}</td>' in body
    assert f'<p class="amber">suite/Dravolt.txt #1: {sentence}' in body
    assert "did not pass" not in body
    assert sentence in legend(body)[0]
    assert ".v-lastbits, .amber { background: #ffbf00" in make_page(doc)
    # Without benchlog's sentence, or where benchlog's own derivation
    # fails, the record's printed verdict stands.
    for other in (dict(rec, check_note=None, derived_verdict="ERRORS"),
                  dict(explained, derived_verdict="ERRORS")):
        body = dict(sections(make_page({"records": [other], "figures": doc["figures"]})))
        assert '<td class="v-errors">ERRORS</td>' in body["dravolt"]
        assert "amber" not in body["dravolt"]


def test_printed_ok_that_benchlog_derives_as_failed_does_not_pass(small):
    doc = variants(small, "korrantis", [{"derived_verdict": "ERRORS"}])
    body = dict(sections(make_page(doc)))["korrantis"]
    assert '<td class="v-errors">OK, benchlog derives ERRORS</td>' in body
    assert "1 of 1 record did not pass: logs/Korrantis.txt #1 OK, benchlog derives ERRORS" in body
    assert "OK, benchlog derives ERRORS" in legend(body)[0]
    assert all("stroke-dasharray" in svg for svg in chart_of(body))
    # In median mode it is drawn on its own, not taken into the median.
    found = programs_of(doc, "median")["korrantis"].series
    assert [s.mode for s in found] == ["single"]


def test_busy_machine_marked_and_ideal_line_capped_at_its_cpus(small):
    recs = {r["fields"]["load1"]: records.Record.from_json(r) for r in small["records"]
            if r["program"] == "brasmoor"}
    assert recs["16.91"].busy_text() == "load 16.91 on 11 CPUs"
    assert recs["0.08"].busy_text() is None
    body = dict(sections(make_page(small)))["brasmoor"]
    assert [("BUSY" in t) for t in legend(body)] == [False, True, True]
    found = programs_of(small)["brasmoor"].series
    panel = layouts.Panel("p", points={(None, 1): "one"})
    found[0].values = {"one": 100.0}
    found[0].records = [records.Record.from_json(
        dict(small["records"][0], fields={"cpus": "2"}))]
    assert draw.ideal_values(found[0], panel, [1, 2, 4, 8]) == [100, 200, 200, 200]


@pytest.mark.parametrize("fields,machine,cpuinfo,expected", [
    ({"cpus": "7"}, "AMD EPYC (15 CPUs)", "", 7),
    ({}, "ARMv6-compatible processor rev 7 (v6l) (1 CPU)", "", 1),
    ({}, "board", "processor\t: 0\nprocessor\t: 1\n", 2),
    ({}, "board", "", None),
])
def test_cpu_count_sources(fields, machine, cpuinfo, expected):
    rec = records.Record.from_json({"fields": fields, "machine": machine, "cpuinfo": cpuinfo})
    assert rec.cpu_count() == expected


@pytest.mark.parametrize("fields,cpuinfo,expected", [
    ({"cache_l1d": "32K", "cache_l2": "512K", "cache_l3": "32768K"}, "",
     [("L1d 32K", 32768), ("L2 512K", 524288), ("L3 32768K", 33554432)]),
    ({}, "model name\t: x\ncache size\t: 512 KB\n", [("cache 512 KB (cpuinfo)", 524288)]),
    ({}, "Hardware\t: SOC2000\n", []),
])
def test_cache_sizes_from_fields_or_proc_text(fields, cpuinfo, expected):
    rec = records.Record.from_json({"fields": fields, "cpuinfo": cpuinfo})
    assert records.cache_sizes(rec) == expected


def test_missing_figure_is_a_gap_not_a_point(small):
    doc = copy.deepcopy(small)
    # Drop the 4-thread figure of one column of the latest Linux/Intel
    # record of the busy machine.
    gone = [f for f in doc["figures"] if f["program"] == "brasmoor"
            and f["build"] == "Linux/Intel v1.0" and f["threads"] == 4
            and f["measurement"] == "2 Ops/Word 12.8" and f["machine"] == BUSY]
    assert len(gone) == 1
    doc["figures"].remove(gone[0])
    found = programs_of(doc)["brasmoor"].series
    panels = layouts.gather(layouts.LAYOUTS["brasmoor"], found)
    busy = next(s for s in found if s.machine == BUSY and s.build == "Linux/Intel v1.0")
    panel = "2 operations per word, 12.8 KB"
    assert (panel, None, 4) not in busy.values
    assert (panel, None, 8) in busy.values
    # The other machine still has the point, so the panel keeps the position.
    assert (None, 4) in panels[panel].points


# ---------------------------------------------------------------------------
# History


def test_history_chart_for_a_series_of_several_dates(small):
    doc = variants(small, "korrantis", [
        {"start": "2026-10-01T10:00:00"},
        {"start": "2026-11-01T10:00:00"},
        {"start": "2026-11-01T12:00:00"},
        {"start": "2026-12-01T10:00:00", "emulated": True},
    ])
    # Values that drift: each record's figures scaled by its number, so the
    # history shows which record of a date was taken.
    for f in doc["figures"]:
        f["value"] = f["value"] * f["record"]
    found = programs_of(doc)["korrantis"].series
    assert [len(s.history) for s in found] == [2, 1]
    native = found[0]
    key = next(iter(native.values))
    assert native.history["2026-11-01"][key] == native.values[key]
    assert native.history["2026-10-01"][key] == pytest.approx(native.values[key] / 3)
    body = dict(sections(make_page(doc)))["korrantis"]
    drawn = histories(body)
    assert [n for n, _ in drawn] == ["0"]
    assert "2 run dates, 2026-10-01 to 2026-11-01" in drawn[0][1]
    panels = svgs(drawn[0][1])
    assert len(panels) == 3
    for svg in panels:
        texts = svg_texts(svg)
        assert "run date" in texts
        assert any(t.startswith("1 thread, ") for t in texts)
        ids = re.findall(r'id="h\d+s0p\d-history-0-(\d+)-\d"', svg)
        assert 1 < len(ids) <= draw.HISTORY_LINES
    assert_well_formed(make_page(doc))


def daily(first, n):
    day = datetime.date.fromisoformat(first)
    return [(day + datetime.timedelta(days=i)).isoformat() for i in range(n)]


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


def test_history_caption_of_a_long_series(small):
    doc = variants(small, "korrantis", [{"start": f"{d}T10:00:00"}
                                        for d in daily("2026-01-01", 400)])
    body = dict(sections(make_page(doc)))["korrantis"]
    drawn = histories(body)
    assert len(drawn) == 1
    assert ("400 run dates, 2026-01-01 to 2027-02-04; the latest record of each week, "
            "58 weeks drawn)") in drawn[0][1]


# ---------------------------------------------------------------------------
# What the page says of itself and of each record


def test_header_names_suite_version_generation_time_and_sources(small_page):
    assert ("Report of suite version 1234abc, generated 2026-12-25 08:00:00 UTC; "
            "the records' runs were made by suite c3d8f93 (5 records).") in small_page
    assert "From test: 5 records." in small_page


def test_records_named_by_folder_and_file_and_full_notes(small, suite_page):
    doc = load("suite.json")
    body = dict(sections(suite_page))
    cindral = body["cindral"]
    # Two records of one file: named by folder, file and number.
    assert ">suite/Cindral.txt #1</td>" in cindral
    assert ">suite/Cindral.txt #2</td>" in cindral
    # cindral reads no note: the run index's fields are shown instead.
    rec = next(r for r in doc["records"] if r["program"] == "cindral")
    assert rec["note"] in (None, "", "-")
    assert ("run index: OpenMP Version 2, GNU 12.2.0 -O3 -Wall -Wextra -Wformat=2 "
            "-ffp-contract=off -march=native") in cindral
    # A long note: the first 120 characters with an ellipsis, the whole
    # note folded beneath and on hover.
    long = copy.deepcopy(small)
    note = "word " * 40 + "END | load1=0.1"
    long["records"] = [r for r in long["records"] if r["program"] == "korrantis"]
    long["figures"] = [f for f in long["figures"] if f["program"] == "korrantis"]
    for r in long["records"]:
        r["note"] = note
    text = dict(sections(make_page(long)))["korrantis"]
    shown = note.rsplit(" | ", 1)[0]
    assert f"<summary>{shown[:120]}…</summary>{shown}</details>" in text
    assert f'title="{note}' in text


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


def test_same_colour_for_the_same_machine_across_sections(small):
    body = dict(sections(make_page(small)))

    def colour_of(section, machine):
        m = re.search(r'<span class="dot" style="background:(#[0-9A-Fa-f]{6})"></span>'
                      r"[^<]*</td><td>[^<]*</td><td>" + re.escape(machine), body[section])
        return m.group(1)
    assert colour_of("brasmoor", BUSY) == colour_of("korrantis", BUSY)
    assert colour_of("brasmoor", IDLE) != colour_of("brasmoor", BUSY)
    assert len(draw.PALETTE) >= 8 and len(set(draw.PALETTE)) == len(draw.PALETTE)


def test_ratio_table_beside_charts_with_several_series(small_page):
    body = dict(sections(small_page))
    assert '<table class="ratio">' in body["brasmoor"]
    assert '<table class="ratio">' not in body["korrantis"]


def test_every_svg_is_well_formed_and_the_page_parses_as_html(small_page):
    assert len(svgs(small_page)) == 9
    assert_well_formed(small_page)
    # Self-contained: nothing is fetched when the page is opened.
    assert not re.search(r'(src|href)="(https?:|//|[^"#])', small_page)
    ids = re.findall(r'\bid="([^"]+)"', small_page)
    assert len(ids) == len(set(ids))


def test_chart_text_is_drawn_at_the_page_text_size(small_page):
    # Panels are shown at their drawn size (one unit of the drawing is one
    # CSS pixel) and flow with the page's width; their text is 16 units,
    # the page's 16 px.
    assert "font-size: 16px" in small_page
    for svg in svgs(small_page):
        root = ET.fromstring(svg)
        view = root.get("viewBox").split()
        assert (root.get("width"), root.get("height")) == (view[2], view[3])
        assert float(view[2]) <= draw.WIDE
        sizes = {float(m) for m in re.findall(r"font: (?:bold )?([\d.]+)px", svg)}
        assert sizes and min(sizes) >= draw.TEXT, sizes


HOSTILE = '<script>alert("x")</script> & $x$ ]]> <!-- "\''


def test_hostile_text_is_escaped_in_html_and_svg(small):
    doc = copy.deepcopy(small)
    for r in doc["records"]:
        r.update(machine=HOSTILE, build=HOSTILE + r["build"], note=HOSTILE)
        r["fields"]["host"] = HOSTILE
    for f in doc["figures"]:
        f.update(machine=HOSTILE, build=HOSTILE + f["build"], measurement=HOSTILE
                 + f["measurement"], loop=HOSTILE + str(f.get("loop")))
    doc["records"][0]["program"] = HOSTILE
    text = make_page(doc)
    assert "<script" not in text
    assert "<!-- " not in text
    assert_well_formed(text)
    titles = [t for svg in svgs(text) for t in svg_texts(svg)]
    assert any(t.startswith(HOSTILE) for t in titles)


# ---------------------------------------------------------------------------
# Input: the stream and its forms


def test_json_lines_and_whole_document_give_the_same_page(small):
    whole = source.read_stream(io.StringIO(json.dumps(small)), "whole")
    lines = source.read_stream(io.StringIO(lines_text(small)), "lines")
    assert whole.whole_document and not lines.whole_document
    assert lines.header == {"schema_version": small["schema_version"],
                            "share_safe": small["share_safe"]}
    info = page.PageInfo(generated="now")
    expected = page.make_page(series.collect(whole.lines), info)
    assert page.make_page(series.collect(lines.lines), info) == expected
    # benchlog's own JSON Lines of the same logs.
    with open(os.path.join(DATA, "small.jsonl"), "rb") as f:
        assert page.make_page(series.collect(source.read_stream(f, "x").lines), info) == expected


def test_figures_of_a_line_are_parsed_only_when_needed(small):
    text = lines_text(small).splitlines()[1]
    line = source.parse_line(text, "x")
    assert line.raw_figures is not None
    assert line.record["file"] == small["records"][0]["file"]
    figs = line.figures()
    assert figs and line.raw_figures is None
    # Another order of the keys, blanks, or the key's text inside the
    # record are read the slow way, to the same result.
    obj = json.loads(text)
    for other in (json.dumps({"figures": obj["figures"], "record": obj["record"]}),
                  json.dumps(obj), text.replace('"run":null', '"run":{"figures":[1]}')):
        found = source.parse_line(other, "y")
        assert found.figures() == figs
        assert {k: v for k, v in found.record.items() if k != "run"} == {
            k: v for k, v in line.record.items() if k != "run"}
    assert source.parse_line(text.replace('"run":null', '"run":{"figures":[1]}'),
                             "z").record["run"] == {"figures": [1]}
    # benchlog's own lines take the quick way.
    with open(os.path.join(DATA, "small.jsonl"), "rb") as f:
        stream = source.read_stream(f, "small.jsonl")
        assert all(found.raw_figures is not None for found in stream.lines)


def read_lines(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return list(source.read_stream(f, name).lines)


def test_thinned_lines_give_the_page_of_every_line():
    """history/ holds nine korrantis records of one machine over four run
    dates, out of order, two cut short, one of another host (see
    benchlog's commands_test.cpp).  benchlog's --thin 1 leaves five out;
    the page listing one record of each series (the report asks benchlog
    for as many as it lists) is that of every record."""
    list_limit = 1
    info = page.PageInfo(generated="now")
    thin = read_lines("history-thin1.jsonl")
    assert sum(isinstance(line, source.SeriesLine) for line in thin) == 4
    every = page.make_page(series.collect(read_lines("history.jsonl"),
                                          list_limit=list_limit), info)
    assert page.make_page(series.collect(thin, list_limit=list_limit), info) == every
    body = dict(sections(every))["korrantis"]
    assert "4 run dates, 2026-12-21 to 2026-12-24" in body
    assert "latest of 8 records, 2026-12-24 08:00:00" in body
    assert "From test" not in every and "9 records" in every
    assert "made by suite a (3 records), b (2 records)" in every
    # The history chart's points are those of the latest record of each
    # date: #8 (Dec 21), #5 (Dec 22), #6 (Dec 23), #7 (Dec 24).
    native = next(s for s in programs_of_lines(thin, list_limit) if s.key.host is None
                  and s.latest.verdict == "OK")
    first = {d: min(v for w, v in values.items() if 10000 < v < 10010)
             for d, values in native.history.items()}
    assert first == {"2026-12-21": 10008, "2026-12-22": 10005, "2026-12-23": 10006,
                     "2026-12-24": 10007}


def programs_of_lines(lines, list_limit):
    programs = series.collect(lines, list_limit=list_limit).result()
    return [s for p in programs for s in p.series]


def test_thinned_lines_have_no_median():
    with pytest.raises(source.InputError, match=re.escape(
            "history-thin1.jsonl: line 9: benchlog left out records of this series (--thin), "
            "so no median can be drawn")):
        series.collect(read_lines("history-thin1.jsonl"), "median").result()


@pytest.mark.parametrize("text,message", [
    ("", "empty, not benchlog JSON"),
    ("{not json", "not benchlog JSON"),
    ('{"schema_version": 1}\n{"record": {"file": "a"}, "figures": [1, 2\n',
     "line 2: not a JSON record line"),
    ('{"schema_version": 1}\n[1, 2]\n', "line 2: a line without a \"record\" object"),
    ('{"hello": 1}\n', "line 1 is not benchlog's JSON header"),
    ('{"schema_version": 1}\n{"series": {"program": "x"}}\n',
     'line 2: a series line with neither "figures" nor "left_out"'),
    ('{"schema_version": 1}\n{"series": {"program": "x"}, "left_out": 2\n',
     "line 2: not a JSON series line"),
    ('{"schema_version": 1}\n{"series": 1, "figures": []}\n',
     "line 2: a line without a \"series\" object"),
])
def test_bad_input_is_named_with_its_line(text, message):
    with pytest.raises(source.InputError, match=re.escape(message)):
        list(series.collect(source.read_stream(io.StringIO(text), "in.json").lines).result())


# ---------------------------------------------------------------------------
# The command line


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
    fake.write_text(f"#!/bin/sh\n[ \"$1\" = --version ] && {{ echo benchlog, suite version 9.9-test; exit 0; }}\n"
                    f"echo \"$@\" > {args}\ncat {os.path.join(DATA, 'small.json')}\n")
    fake.chmod(0o755)
    out = tmp_path / "r.html"
    done = run_report("--benchlog", str(fake), "a.txt", "dir", "-o", str(out))
    assert done.returncode == 0, done.stderr
    # A path is never read as an option: "--" ends them.
    # Of a long series benchlog sends only what the page lists and draws.
    assert args.read_text() == "json --lines --thin 200 -- a.txt dir\n"
    text = out.read_text(encoding="utf-8")
    assert 'data-program="korrantis"' in text
    assert "Report of suite version 9.9-test, generated " in text
    # One program asked for: benchlog leaves out the others itself.
    done = run_report("--benchlog", str(fake), "--program", "korrantis", "-o", str(out), "--",
                      "-a.txt")
    assert done.returncode == 0, done.stderr
    assert args.read_text() == "json --lines --thin 200 --program korrantis -- -a.txt\n"
    assert [p for p, _ in sections(out.read_text(encoding="utf-8"))] == ["korrantis"]
    # A median needs every record.
    done = run_report("--benchlog", str(fake), "--median", "-o", str(out), "a.txt")
    assert done.returncode == 0, done.stderr
    assert args.read_text() == "json --lines -- a.txt\n"
    # A benchlog that fails is reported, and no page is written.
    fake.write_text("#!/bin/sh\necho broken >&2\nexit 2\n")
    out.unlink()
    done = run_report("--benchlog", str(fake), "a.txt", "-o", str(out))
    assert done.returncode != 0
    assert "status 2" in done.stderr
    assert not out.exists()


BUILT = source.find_benchlog(None)


@pytest.mark.skipif(not BUILT or not os.path.isfile(BUILT), reason="benchlog not built")
def test_command_line_with_benchlog_thinned_draws_the_page_of_every_record(tmp_path):
    # The report runs the real benchlog with --thin 200 and reads what it
    # writes: the page of the history folder is that of its every record.
    # (What --thin leaves out is tested above, with --thin 1.)
    for args in (["history"], ["--json", "history.jsonl"]):
        done = run_report(*args, "-o", str(tmp_path / f"{len(args)}.html"), cwd=DATA)
        assert done.returncode == 0, done.stderr
    thinned = (tmp_path / "1.html").read_text(encoding="utf-8")
    every = (tmp_path / "2.html").read_text(encoding="utf-8")
    assert sections(thinned) == sections(every)
    assert "9 records." in thinned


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


def test_every_program_of_the_suite_gets_its_charts(suite_page):
    doc = load("suite.json")
    text = suite_page
    found = dict(sections(text))
    programs = sorted({r["program"] for r in doc["records"]})
    assert sorted(found) == programs
    expected_panels = {"brasmoor": 6, "velshade": 6, "quennick": 9, "ostrelle": 2,
                       "dravolt": 3, "cindral": 3, "korrantis": 3, "korrantis2": 3,
                       "mirevand": 3, "tessivar": 3}
    for program, body in found.items():
        panels = chart_of(body)
        for svg in panels:
            ET.fromstring(svg)
        titles = [t for svg in panels for t in re.findall(r'<g id="c\d+p\d+-axes_\d+">', svg)]
        assert len(titles) == expected_panels[program], program
    cindral = chart_texts(found["cindral"])
    assert "KBytes Used (both arrays, 1 KB = 1000 bytes)" in cindral
    assert any(t.startswith("L2 ") for t in cindral)
    # Panels of numbered sizes in numeric order; dravolt's 0 workers is None.
    dravolt = chart_texts(found["dravolt"])
    assert [t for t in dravolt if t.startswith("N = ")] == ["N = 100", "N = 500", "N = 1000"]
    assert dravolt.count("None") == 3
    # benchlog derives this machine's dravolt record as a pass whose threaded
    # solves differ in the last bits: amber, with benchlog's sentence.
    assert ('<td class="v-lastbits">pass: threaded solves differ in the last bits</td>'
            in found["dravolt"])
    assert len(text.encode()) < 10 << 20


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
