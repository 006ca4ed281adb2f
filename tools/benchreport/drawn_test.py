"""Tests of drawn.py and of what the page makes of benchlog series: the
ratio table and the ratio columns show benchlog's texts where the charts
place them, a median is benchlog's, and the report derives no number of
its own.  The fixtures are benchlog's own output: <name>-series.json and
<name>-series-median.json are `benchlog series` (with --median) of the
logs whose `benchlog json` is <name>.json."""

import copy
import html
import os
import re

import pytest

from benchreport import drawn, layouts, records, series, source, stats
from benchreport.testing import collect, load, make_page, read_lines, sections, series_doc

# The fixtures' pages, each with what benchlog series wrote of the same
# logs, and their programs of more than one series.
PAGES = [("suite.json", "suite-series.json", "latest"),
         ("suite.json", "suite-series-median.json", "median"),
         ("small.json", "small-series.json", "latest"),
         ("small.json", "small-series-median.json", "median")]
SEVERAL = {"suite.json": ["brasmoor", "cindral", "tessivar"], "small.json": ["brasmoor"]}
# cindral and tessivar: the serial build's one-thread figures against the
# OpenMP build's team figures, which one chart line draws.
CASES = [pytest.param(doc, series_of, mode, program, id=f"{series_of}-{program}")
         for doc, series_of, mode in PAGES for program in SEVERAL[doc]]


def ratio_cells(body):
    """The ratio table's rows: row heading -> its cells."""
    table = re.search(r'<table class="ratio">(.*?)</table>', body, re.S).group(1)
    return {html.unescape(th): re.findall(r"<td>(.*?)</td>", cells)
            for th, cells in re.findall(r"<tr><th>([^<]+)</th>(.*?)</tr>", table)}


def figure_rows(body):
    """The figures table's rows: row heading -> its cells."""
    table = re.search(r'<table class="figs">(.*?)</table>', body, re.S).group(1)
    return {html.unescape(th): re.findall(r"<td>(.*?)</td>", cells)
            for th, cells in re.findall(r"<tr><th>([^<]+)</th>(.*?)</tr>", table)}


def test_the_cases_below_are_every_program_of_several_series():
    for doc, _, mode in PAGES:
        found = collect(load(doc), mode).result()
        assert sorted(p.name for p in found if len(p.series) > 1) == SEVERAL[doc], doc


@pytest.mark.parametrize("doc,series_of,mode,program", CASES)
def test_each_group_is_one_chart_line_and_each_line_has_its_group(doc, series_of, mode,
                                                                     program):
    # benchlog's groups are the page's panel-and-line partition: each group
    # of each series places at a (panel, line) of the page, no two at the
    # same, and every (panel, line) where the series and the first both
    # have figures has a group.
    prog = next(p for p in collect(load(doc), mode).result() if p.name == program)
    layout = layouts.layout_of(program)
    of_program = drawn.apply(series_doc(series_of), program, prog.series)
    assert of_program.missing == []
    assert of_program.first_agrees
    panels = layouts.gather(layout, prog.series)
    first = prog.series[0]
    checked = 0
    for i, s in enumerate(prog.series[1:], 1):
        placed = [layout.place(g.first) for g in of_program.entries[i].groups]
        lines = [(p.panel, p.line) for p in placed if p is not None]
        assert len(lines) == len(set(lines)), i
        for panel, line in lines:
            assert panel in panels and line in panels[panel].lines(), (i, panel)
        for name, panel in panels.items():
            for line in panel.lines():
                both = [w for (ln, _), w in panel.points.items()
                        if ln == line and w in s.values and w in first.values
                        and first.values[w] > 0]
                if both:
                    assert (name, line) in lines, (i, name, line)
                    checked += 1
    assert checked > 0


def test_the_ratio_table_shows_benchlogs_texts_of_each_line(small):
    body = dict(sections(make_page(small, series_of="small-series.json")))["brasmoor"]
    doc = load("small-series.json")
    brasmoor = next(p for p in doc["programs"] if p["program"] == "brasmoor")["series"]
    layout = layouts.layout_of("brasmoor")
    cells = ratio_cells(body)
    assert len(cells) == 6
    for i, entry in enumerate(brasmoor[1:]):
        for g in entry["groups"]:
            row = layout.place(g["first"]).panel
            expected = (f"<b>{g['ratio_text']}</b> ({g['min_text']}–{g['max_text']}, "
                        f"{g['figures']} figures)")
            assert cells[row][i] == expected, row
    # Each figure's ratio, in the columns after the figures.
    rows = figure_rows(body)
    for i, entry in enumerate(brasmoor[1:]):
        for fig in entry["figures"]:
            p = layout.place(fig)
            assert rows[f"{p.panel} · {p.x}"][3 + i] == fig["ratio_text"]


def test_the_suite_runs_ratio_tables_have_their_known_texts():
    # The suite run of this machine: tessivar's and cindral's serial builds
    # against the OpenMP builds (one line of the chart each), the DP build
    # of brasmoor against the reference build; the same figures the report
    # drew when it divided them itself.
    body = dict(sections(make_page(load("suite.json"), series_of="suite-series.json")))
    assert ratio_cells(body["tessivar"]) == {
        "2 operations per word": ["<b>144</b> (5.48–2206, 3 figures)"],
        "8 operations per word": ["<b>160</b> (11.9–1531, 3 figures)"],
        "32 operations per word": ["<b>35.9</b> (4.27–423, 3 figures)"]}
    cindral = ratio_cells(body["cindral"])
    assert len(cindral) == 9
    assert cindral["x[m]=x[m]+s*y[m] · Dble"] == ["<b>1.72</b> (0.804–12.1, 16 figures)"]
    assert cindral["x[m]=y[m] · Int32"] == ["<b>1.74</b> (0.569–15.2, 16 figures)"]
    assert ratio_cells(body["brasmoor"])["32 operations per word, 128 KB"] == [
        "<b>9.01</b> (7.82–10.2, 4 figures)"]


def test_benchlogs_texts_are_shown_as_they_are_escaped_and_never_rounded(small):
    doc = load("small-series.json")
    entry = next(p for p in doc["programs"] if p["program"] == "brasmoor")["series"][1]
    entry["groups"][0].update(ratio_text="0.64174178", min_text="<a>", figures=1)
    entry["groups"][1].update(ratio_text="x & y")
    entry["figures"][0]["ratio_text"] = "1.23456789"
    body = dict(sections(make_page(small, series_of=doc)))["brasmoor"]
    cells = ratio_cells(body)
    first = layouts.layout_of("brasmoor").place(entry["groups"][0]["first"]).panel
    second = layouts.layout_of("brasmoor").place(entry["groups"][1]["first"]).panel
    # One figure: no range.
    assert cells[first][0] == "<b>0.64174178</b>"
    assert cells[second][0].startswith("<b>x &amp; y</b> (")
    assert "<a>" not in body
    p = layouts.layout_of("brasmoor").place(entry["figures"][0])
    assert figure_rows(body)[f"{p.panel} · {p.x}"][3] == "1.23456789"


def test_a_line_benchlog_gives_no_group_has_no_common_figures(small):
    doc = load("small-series.json")
    entry = next(p for p in doc["programs"] if p["program"] == "brasmoor")["series"][2]
    gone = entry["groups"].pop(0)
    body = dict(sections(make_page(small, series_of=doc)))["brasmoor"]
    row = layouts.layout_of("brasmoor").place(gone["first"]).panel
    assert ratio_cells(body)[row][1] == "no common figures"
    assert ratio_cells(body)[row][0].startswith("<b>")


def test_without_benchlog_series_the_page_says_where_ratios_come_from(small):
    body = dict(sections(make_page(small)))["brasmoor"]
    assert '<table class="ratio">' not in body
    assert ('<p class="cap no-ratios">Ratios between series are benchlog&#x27;s: give '
            "--series FILE, written by benchlog series</p>") in body
    assert "ratio 2/1" not in body
    # The figures are drawn and listed all the same, three series a row.
    assert all(len(cells) == 3 for cells in figure_rows(body).values())
    # A program of one series has no ratios and needs none.
    assert "no-ratios" not in dict(sections(make_page(small)))["korrantis"]


def test_a_first_series_that_is_not_the_pages_shows_no_ratios_and_says_why(small):
    doc = load("small-series.json")
    brasmoor = next(p for p in doc["programs"] if p["program"] == "brasmoor")["series"]
    brasmoor[0], brasmoor[1] = brasmoor[1], brasmoor[0]
    body = dict(sections(make_page(small, series_of=doc)))["brasmoor"]
    assert '<table class="ratio">' not in body
    assert ('<p class="cap no-ratios">No ratios: benchlog series does not give the first '
            "series of brasmoor that the page has (Standard PC, AMD EPYC 7B13 (15 CPUs) · "
            "Linux/Intel v1.0 · native · run on 11 CPUs), so its ratios would be to another "
            "series.</p>") in body
    assert "ratio 2/1" not in body


def test_a_series_benchlog_did_not_draw_is_said(small):
    doc = load("small-series.json")
    brasmoor = next(p for p in doc["programs"] if p["program"] == "brasmoor")["series"]
    brasmoor[2]["record"]["record"] = 99        # another record than the page's latest
    body = dict(sections(make_page(small, series_of=doc)))["brasmoor"]
    assert ('<p class="amber">benchlog series does not give this series as the page draws '
            "it: Example Cloud Machine, AMD EPYC (15 CPUs) · Double Precision v1.0 · native · "
            "run on 11 CPUs, latest of 2 records, 2026-12-22 20:05:00, ERRORS, BUSY load 17.16 "
            "on 11 CPUs.</p>") in html.unescape(body)
    # The others' ratios are still shown; the unmatched series has none,
    # and not "no common figures", which would say what benchlog did not.
    cells = ratio_cells(body)
    assert all(c[0].startswith("<b>") and c[1] == "" for c in cells.values())
    assert all(row[4] == "" for row in figure_rows(body).values())


def test_a_median_is_benchlogs_with_its_range(small):
    doc = load("small-series-median.json")
    korrantis = next(p for p in doc["programs"] if p["program"] == "korrantis")["series"][0]
    assert korrantis["drawn"] == "median"
    fig = korrantis["figures"][0]
    fig.update(value=1.5, text="benchlog's median", n=3, min=1.0, max=2.0, min_text="low",
               max_text="high")
    body = dict(sections(make_page(small, "median", series_of=doc)))["korrantis"]
    p = layouts.layout_of("korrantis").place(fig)
    what = f"{p.panel} · {layouts.layout_of('korrantis').line_text(p.line)} · {p.x}"
    assert figure_rows(body)[what] == [
        'benchlog&#x27;s median <span class="rng">(low–high)</span>']
    # Of one record: its figure, no range.
    fig.update(n=1)
    body = dict(sections(make_page(small, "median", series_of=doc)))["korrantis"]
    assert figure_rows(body)[what] == ["benchlog&#x27;s median"]
    # Without benchlog's document a median series has nothing to draw.
    found = collect(small, "median").result()
    assert all(not s.values for p in found for s in p.series if s.mode == "median")


@pytest.mark.parametrize("doc,series_of,mode", PAGES + [
    ("history.jsonl", "history-series.json", "latest")])
def test_the_pages_series_are_benchlogs_in_its_order(doc, series_of, mode):
    # Every series of every program, the first of each among them: the
    # latest record (or, with --median, the median of each series, then
    # each record that did not pass on its own), in the order benchlog
    # gives them.
    if doc.endswith(".jsonl"):
        found = series.collect(read_lines(doc), mode).result()
    else:
        found = collect(load(doc), mode).result()
    given = series_doc(series_of)
    assert sorted(p.name for p in found) == sorted(given.programs)
    for prog in found:
        assert [drawn.match_of(s) for s in prog.series] == [
            e.match for e in given.programs[prog.name]], prog.name


def test_a_median_page_has_the_bad_records_after_their_series_median(small):
    found = {p.name: p for p in collect(small, "median").result()}
    assert [s.mode for s in found["brasmoor"].series] == ["median", "median", "median",
                                                          "single"]


@pytest.mark.parametrize("doc, says", [
    ([], "not the output of benchlog series"),
    ({"programs": []}, "\"mode\" is None, not \"latest\" or \"median\""),
    ({"mode": "latest", "programs": [{"program": "p"}]},
     "program 1: not a program with a \"series\" list"),
    ({"mode": "latest", "programs": [{"program": "p", "series": [{"drawn": "latest"}]}]},
     "program 1 (p), series 1: not a series with a \"series\" object"),
    ({"mode": "latest", "programs": [{"program": "p", "series": [
        {"series": {}, "drawn": "newest", "figures": []}]}]},
     "program 1 (p), series 1: \"drawn\" is 'newest', not one of latest, set, median, single"),
    ({"mode": "latest", "programs": [{"program": "p", "series": [
        {"series": {}, "drawn": "latest", "figures": []}]}]},
     "program 1 (p), series 1: a latest series without its \"record\""),
    ({"mode": "latest", "programs": [{"program": "p", "series": [
        {"series": {}, "drawn": "latest", "record": {"file": "f", "record": 1},
         "figures": [{"value": 1.0}]}]}]},
     "program 1 (p), series 1: figure 1: \"text\" is not a text"),
    ({"mode": "latest", "programs": [{"program": "p", "series": [
        {"series": {}, "drawn": "latest", "record": {"file": "f", "record": 1},
         "figures": [{"value": 1.0, "text": "1.00", "ratio": 1.0}]}]}]},
     "program 1 (p), series 1: figure 1: \"ratio_text\" is not a text"),
    ({"mode": "median", "programs": [{"program": "p", "series": [
        {"series": {}, "drawn": "median", "figures": [], "groups": [{"figures": 2}]}]}]},
     "program 1 (p), series 1: group 1: a group without its \"first\" figure"),
])
def test_documents_that_are_not_benchlog_series_are_said(doc, says):
    with pytest.raises(source.InputError, match=re.escape(f"where: {says}")):
        drawn.read_series(doc, "where")


# What the report must not do: round or derive a number from benchlog's
# figures (a ratio of two figures, a geometric mean, a median, its own
# three-digit rounding), which benchlog alone does.  (Chart geometry, such
# as a point's place on a logarithmic axis, is not a figure.)
DERIVING = [r"\bsig3\b", r"\bstatistics\.|import statistics", r"\bmedian\(", r"\bmath\.exp\b",
            r"\.values(\.get)?[\[(][^])]*[])]\s*/", r"/\s*\w+\.values\b", r"/ ref\b"]


def test_the_report_rounds_and_derives_no_figure_of_its_own():
    here = os.path.dirname(os.path.abspath(__file__))
    found = []
    for name in sorted(os.listdir(here)):
        if not name.endswith(".py") or name.endswith("_test.py") or name == "testing.py":
            continue
        with open(os.path.join(here, name), encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                code = line.split("#", 1)[0]
                found += [f"{name}:{n}: {line.strip()}" for pattern in DERIVING
                          if re.search(pattern, code)]
    assert found == []


def test_a_record_figure_without_benchlogs_text_shows_no_number(small):
    doc = copy.deepcopy(small)
    for f in doc["figures"]:
        if f["program"] == "korrantis":
            del f["text"]
    body = dict(sections(make_page(doc)))["korrantis"]
    cells = [c for row in figure_rows(body).values() for c in row]
    assert cells and all(c == "" for c in cells)
    assert records.figure_text({"value": 1.0}) is None


def test_a_set_of_rounds_is_matched_to_benchlogs_set():
    # stats.apply marks the series drawn from a set; benchlog series draws
    # the same set from the same latest round.
    given = series_doc("set-series.json")
    sets = stats.Stats(sets=stats.read_sets(load("set-sets.json"), "set-sets.json"))
    (prog,) = collect(load("set.json")).result()
    stats.apply(sets, prog.series)
    of_program = drawn.apply(given, "ostrelle", prog.series)
    assert of_program.missing == []
    entry = of_program.entries[0]
    assert (entry.drawn, entry.set_id, entry.record) == (
        "set", prog.series[0].round_set.id, prog.series[0].latest.ident)
    # Drawn from its latest record alone, it is not what benchlog drew, and
    # the page says so.
    (plain,) = collect(load("set.json")).result()
    assert drawn.apply(given, "ostrelle", plain.series).missing == plain.series
    body = dict(sections(make_page(load("set.json"), series_of="set-series.json")))["ostrelle"]
    assert "benchlog series does not give this series as the page draws it" in body
