"""Tests of the HTML report, on benchlog JSON made from small logs.

Run: /usr/bin/python3 -m pytest tools/report_test.py
"""

import copy
import html.parser
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import report  # noqa: E402

DATA = os.path.join(HERE, "testdata", "report")
SVG = "{http://www.w3.org/2000/svg}"
# The two machines of small.json: this machine under load, and one idle
# machine (a record of this machine whose /proc text and model were edited,
# so that the machines differ).
BUSY = "Google Compute Engine, AMD EPYC (15 CPUs)"
IDLE = "Standard PC, AMD EPYC 7B13 (15 CPUs)"


def load(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return json.load(f)


@pytest.fixture(scope="module")
def small():
    return load("small.json")


@pytest.fixture(scope="module")
def small_page(small):
    return report.make_page(small)


def sections(page):
    return re.findall(r'<section id="[^"]+" data-program="([^"]+)">(.*?)</section>', page, re.S)


def svgs(text):
    return re.findall(r"<svg\b.*?</svg>", text, re.S)


def svg_texts(svg):
    root = ET.fromstring(svg)
    return ["".join(t.itertext()) for t in root.iter(SVG + "text")]


def series_ids(svg):
    """The series drawn in a chart: every line or bar carries the id
    c<chart>-series-<series>-<line>-...-<panel>."""
    return {int(m) for m in re.findall(r'id="c\d+-series-(\d+)-[\d-]+"', svg)}


class TagChecker(html.parser.HTMLParser):
    """Every element that is opened is closed, in order."""
    VOID = {"meta", "br", "img", "hr", "input", "link", "col", "wbr"}
    SVG_LEAVES = {"path", "use", "rect", "circle", "line", "polyline", "polygon", "stop"}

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


def test_sections_and_charts_only_for_the_programs_in_the_input(small_page, small):
    programs = [p for p, _ in sections(small_page)]
    assert programs == ["brasmoor", "korrantis"]
    for program, body in sections(small_page):
        assert len(svgs(body)) == 1, program
    # A page made from one program's records has that section alone.
    only = copy.deepcopy(small)
    only["records"] = [r for r in only["records"] if r["program"] == "korrantis"]
    only["figures"] = [f for f in only["figures"] if f["program"] == "korrantis"]
    page = report.make_page(only)
    assert [p for p, _ in sections(page)] == ["korrantis"]
    assert "brasmoor" not in page
    # A record cut short before its first figure still has its section and
    # its verdict, but no chart.
    only["figures"] = []
    only["records"][0]["verdict"] = "INCOMPLETE"
    page = report.make_page(only)
    body = dict(sections(page))["korrantis"]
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
    svg = svgs(body)[0]
    assert series_ids(svg) == {0, 1, 2}
    legend = [t for t in svg_texts(svg) if " · " in t]
    assert len(legend) == 3
    assert sum("Double Precision v1.0" in t for t in legend) == 1
    assert any("latest of 2 records" in t for t in legend)
    # Every one of the six panels draws each series once.
    assert len(re.findall(r'id="c\d+-series-0-0-\d"', svg)) == 6


def test_median_of_several_records_is_said_and_keeps_bad_records_apart(small):
    page = report.make_page(small, mode="median")
    svg = svgs(dict(sections(page))["brasmoor"])[0]
    legend = [t for t in svg_texts(svg) if " · " in t]
    # The Double Precision build has one good and one bad record: the good
    # one is its median series, the bad one is drawn on its own.
    dp = [t for t in legend if "Double Precision v1.0" in t]
    assert len(dp) == 2
    assert sum("ERRORS" in t for t in dp) == 1


def test_median_is_the_median_of_the_good_records(small):
    doc = copy.deepcopy(small)
    recs = [r for r in doc["records"] if r["program"] == "korrantis"]
    figs = [f for f in doc["figures"] if f["program"] == "korrantis"]
    # Three records of one machine and build, figures scaled 1, 2 and 4.
    doc = {"records": [], "figures": []}
    for n, scale in enumerate((1, 2, 4), 1):
        r = dict(recs[0], record=n, start=f"2026-12-22T20:0{n}:00")
        doc["records"].append(r)
        doc["figures"] += [dict(f, record=n, start=r["start"], value=f["value"] * scale)
                           for f in figs]
    series, _ = report.build_series(doc["records"], doc["figures"], "median")
    assert len(series) == 1
    first = figs[0]
    assert series[0].values[report.figure_key(first)] == first["value"] * 2
    assert series[0].label(3).count("median of 3 records") == 1


def test_axis_labels_and_units(small_page):
    body = dict(sections(small_page))
    texts = svg_texts(svgs(body["brasmoor"])[0])
    assert texts.count("threads") == 6
    assert texts.count("MFLOPS") == 6
    assert "2 operations per word, 12.8 KB" in texts
    assert "32 operations per word, 12800 KB" in texts
    texts = svg_texts(svgs(body["korrantis"])[0])
    assert texts.count("stride (words of 4 bytes between reads)") == 3
    assert texts.count("MB/S (1 MB = 10⁶ bytes)") == 3
    assert {"12.3 KB", "122.9 KB", "12288 KB"} <= set(texts)
    assert {"1 thread", "2 threads", "4 threads", "8 threads"} <= set(texts)


def test_a_record_with_errors_shows_its_verdict_and_is_dashed(small_page, small):
    bad = [r for r in small["records"] if r["verdict"] != "OK"]
    assert [r["verdict"] for r in bad] == ["ERRORS"]
    body = dict(sections(small_page))["brasmoor"]
    assert '<td class="v-errors">ERRORS</td>' in body
    assert "did not pass" in body
    svg = svgs(body)[0]
    legend = [t for t in svg_texts(svg) if "Double Precision v1.0" in t]
    assert len(legend) == 1 and "ERRORS" in legend[0]
    # Its lines are dashed, the good series' are solid.
    root = ET.fromstring(svg)
    checked = 0
    for g in root.iter(SVG + "g"):
        gid = g.get("id", "")
        m = re.fullmatch(r"c\d+-series-(\d+)-[\d-]+", gid)
        if not m:
            continue
        style = " ".join(p.get("style", "") for p in g.iter(SVG + "path"))
        dashed = "stroke-dasharray" in style
        label = legend[0] if m.group(1) == "2" else ""
        assert dashed == bool(label), gid
        checked += 1
    assert checked == 18


def test_busy_machine_marked_and_ideal_line_capped_at_its_cpus(small):
    recs = {r["fields"]["load1"]: r for r in small["records"] if r["program"] == "brasmoor"}
    assert report.busy_text(recs["16.91"]) == "load 16.91 on 11 CPUs"
    assert report.busy_text(recs["0.08"]) is None
    page = report.make_page(small)
    svg = svgs(dict(sections(page))["brasmoor"])[0]
    legend = [t for t in svg_texts(svg) if " · " in t]
    assert [("BUSY" in t) for t in legend] == [False, True, True]
    series, _ = report.build_series(
        [r for r in small["records"] if r["program"] == "brasmoor"],
        [f for f in small["figures"] if f["program"] == "brasmoor"], "latest")
    entry = {"points": {(None, 1): "one"}}
    series[0].values = {"one": 100.0}
    series[0].records = [dict(series[0].records[-1], fields={"cpus": "2"})]
    assert report.ideal_values(series[0], entry, [1, 2, 4, 8]) == [100, 200, 200, 200]


@pytest.mark.parametrize("records,mode,total,expected", [
    ([{"verdict": "OK", "start": "2026-12-22T20:00:13"}], "latest", 1,
     "M · B, record of 2026-12-22 20:00:13"),
    ([{"verdict": "OK", "start": "2026-12-22T20:00:13"}], "latest", 3,
     "M · B, latest of 3 records, 2026-12-22 20:00:13"),
    ([{"verdict": "INCOMPLETE", "interrupted": True, "start": "2026-12-22T20:00:13"}],
     "latest", 1, "M · B, record of 2026-12-22 20:00:13, INCOMPLETE (interrupted)"),
    ([{"verdict": "OK", "emulated": True, "fields": {"load1": "3.5", "cpus": "2"}}] * 2,
     "median", 2, "M · B, median of 2 records, BUSY load 3.5 on 2 CPUs, emulated"),
    ([{"verdict": "ERRORS", "start": "2026-12-22T20:00:13"}], "single", 4,
     "M · B, record of 2026-12-22 20:00:13, ERRORS"),
])
def test_legend_says_how_each_series_was_made(records, mode, total, expected):
    assert report.Series("k", "M", "B", records, mode).label(total) == expected


@pytest.mark.parametrize("fields,machine,cpuinfo,expected", [
    ({"cpus": "7"}, "AMD EPYC (15 CPUs)", "", 7),
    ({}, "ARMv6-compatible processor rev 7 (v6l) (1 CPU)", "", 1),
    ({}, "board", "processor\t: 0\nprocessor\t: 1\n", 2),
    ({}, "board", "", None),
])
def test_cpu_count_sources(fields, machine, cpuinfo, expected):
    assert report.cpu_count({"fields": fields, "machine": machine,
                             "cpuinfo": cpuinfo}) == expected


@pytest.mark.parametrize("fields,cpuinfo,expected", [
    ({"cache_l1d": "32K", "cache_l2": "512K", "cache_l3": "32768K"}, "",
     [("L1d 32K", 32768), ("L2 512K", 524288), ("L3 32768K", 33554432)]),
    ({}, "model name\t: x\ncache size\t: 512 KB\n", [("cache 512 KB (cpuinfo)", 524288)]),
    ({}, "Hardware\t: BCM2835\n", []),
])
def test_cache_sizes_from_fields_or_proc_text(fields, cpuinfo, expected):
    assert report.cache_sizes({"fields": fields, "cpuinfo": cpuinfo}) == expected


def test_missing_figure_is_a_gap_not_a_point(small):
    doc = copy.deepcopy(small)
    # Drop the 4-thread figure of one column of the latest Linux/Intel
    # record of the busy machine.
    gone = [f for f in doc["figures"] if f["program"] == "brasmoor"
            and f["build"] == "Linux/Intel v1.0" and f["threads"] == 4
            and f["measurement"] == "2 Ops/Word 12.8" and f["machine"] == BUSY]
    assert len(gone) == 1
    doc["figures"].remove(gone[0])
    recs = [r for r in doc["records"] if r["program"] == "brasmoor"]
    figs = [f for f in doc["figures"] if f["program"] == "brasmoor"]
    series, _ = report.build_series(recs, figs, "latest")
    panels = report.gather(report.LAYOUTS["brasmoor"], series)
    busy = next(s for s in series if s.machine == BUSY
                and s.build == "Linux/Intel v1.0")
    panel = "2 operations per word, 12.8 KB"
    assert (panel, None, 4) not in busy.values
    assert (panel, None, 8) in busy.values
    # The other machine still has the point, so the panel keeps the position.
    assert (None, 4) in panels[panel]["points"]


def test_every_svg_is_well_formed_and_the_page_parses_as_html(small_page):
    charts = svgs(small_page)
    assert len(charts) == 2
    for svg in charts:
        ET.fromstring(svg)
    checker = TagChecker()
    checker.feed(small_page)
    checker.close()
    assert checker.errors == []
    assert checker.stack == []
    # Self-contained: nothing is fetched when the page is opened.
    assert not re.search(r'(src|href)="(https?:|//|[^"#])', small_page)
    ids = re.findall(r'\bid="([^"]+)"', small_page)
    assert len(ids) == len(set(ids))


def test_same_colour_for_the_same_machine_across_sections(small):
    page = report.make_page(small)
    body = dict(sections(page))

    def colour_of(section, machine):
        m = re.search(r'<span class="dot" style="background:(#[0-9A-Fa-f]{6})"></span>'
                      r"[^<]*</td><td>[^<]*</td><td>" + re.escape(machine), body[section])
        return m.group(1)
    assert colour_of("brasmoor", BUSY) == colour_of("korrantis", BUSY)
    assert colour_of("brasmoor", IDLE) != colour_of("brasmoor", BUSY)
    assert len(report.PALETTE) >= 8 and len(set(report.PALETTE)) == len(report.PALETTE)


def test_ratio_table_beside_charts_with_several_series(small_page):
    body = dict(sections(small_page))
    assert '<table class="ratio">' in body["brasmoor"]
    assert '<table class="ratio">' not in body["korrantis"]


def test_command_line_with_json_writes_the_page(tmp_path):
    out = tmp_path / "report.html"
    done = subprocess.run([sys.executable, os.path.join(HERE, "report.py"),
                           "--json", os.path.join(DATA, "small.json"), "-o", str(out)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    page = out.read_text(encoding="utf-8")
    assert page.startswith("<!DOCTYPE html>")
    assert [p for p, _ in sections(page)] == ["brasmoor", "korrantis"]
    # Chosen programs and builds only, and each chart as a file of its own.
    done = subprocess.run([sys.executable, os.path.join(HERE, "report.py"),
                           "--json", os.path.join(DATA, "small.json"), "-o", str(out),
                           "--program", "brasmoor", "--build", "Double Precision v1.0",
                           "--svg-dir", str(tmp_path / "svg")], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    page = out.read_text(encoding="utf-8")
    assert [p for p, _ in sections(page)] == ["brasmoor"]
    assert "Linux/Intel v1.0" not in page
    assert os.listdir(tmp_path / "svg") == ["report-brasmoor.svg"]
    ET.parse(tmp_path / "svg" / "report-brasmoor.svg")


def test_command_line_runs_benchlog_on_the_paths(tmp_path):
    # A stand-in for benchlog that prints the fixture and records its arguments.
    fake = tmp_path / "benchlog"
    args = tmp_path / "args"
    fake.write_text(f"#!/bin/sh\necho \"$@\" > {args}\ncat {os.path.join(DATA, 'small.json')}\n")
    fake.chmod(0o755)
    out = tmp_path / "r.html"
    done = subprocess.run([sys.executable, os.path.join(HERE, "report.py"), "--benchlog",
                           str(fake), "a.txt", "dir", "-o", str(out)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert args.read_text() == "json a.txt dir\n"
    assert 'data-program="korrantis"' in out.read_text(encoding="utf-8")
    # A benchlog that fails is reported, and no page is written.
    fake.write_text("#!/bin/sh\necho broken >&2\nexit 2\n")
    out.unlink()
    done = subprocess.run([sys.executable, os.path.join(HERE, "report.py"), "--benchlog",
                           str(fake), "a.txt", "-o", str(out)], capture_output=True, text=True)
    assert done.returncode != 0
    assert "status 2" in done.stderr
    assert not out.exists()


def test_every_program_of_the_suite_gets_its_charts():
    doc = load("suite.json")
    page = report.make_page(doc)
    found = dict(sections(page))
    programs = sorted({r["program"] for r in doc["records"]})
    assert sorted(found) == programs
    expected_panels = {"brasmoor": 6, "velshade": 6, "quennick": 9, "ostrelle": 2,
                       "dravolt": 3, "cindral": 3, "korrantis": 3, "korrantis2": 3,
                       "mirevand": 3, "tessivar": 3}
    for program, body in found.items():
        svg = svgs(body)[0]
        ET.fromstring(svg)
        titles = re.findall(r'<g id="c\d+-axes_\d+">', svg)
        assert len(titles) == expected_panels[program], program
    cindral = svg_texts(svgs(found["cindral"])[0])
    assert "KBytes Used (both arrays, 1 KB = 1000 bytes)" in cindral
    assert any(t.startswith("L2 ") for t in cindral)
