"""Tests of page.py: what the page says of itself and of each record, and
that it is well-formed and escapes what it shows."""

import copy
import html
import json
import os
import re
import subprocess

import pytest

from benchreport import source

from benchreport.testing import (
    TOOLS, load, make_page, sections, svgs, chart_of, histories, svg_texts, assert_well_formed,
    variants, daily)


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


def test_history_caption_of_a_long_series(small):
    doc = variants(small, "korrantis", [{"start": f"{d}T10:00:00"}
                                        for d in daily("2026-01-01", 400)])
    body = dict(sections(make_page(doc)))["korrantis"]
    drawn = histories(body)
    assert len(drawn) == 1
    assert ("400 run dates, 2026-01-01 to 2027-02-04; the latest record of each week, "
            "58 weeks drawn)") in drawn[0][1]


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


def test_ratio_table_beside_charts_with_several_series(small):
    # With benchlog's ratios; a program of one series has none to show.
    body = dict(sections(make_page(small, series_of="small-series.json")))
    assert '<table class="ratio">' in body["brasmoor"]
    assert '<table class="ratio">' not in body["korrantis"]
    assert "no-ratios" not in body["brasmoor"] + body["korrantis"]


def test_every_svg_is_well_formed_and_the_page_parses_as_html(small_page):
    assert len(svgs(small_page)) == 9
    assert_well_formed(small_page)
    # Self-contained: nothing is fetched when the page is opened.
    assert not re.search(r'(src|href)="(https?:|//|[^"#])', small_page)
    ids = re.findall(r'\bid="([^"]+)"', small_page)
    assert len(ids) == len(set(ids))


HOSTILE = '<script>alert("x")</script> & $x$ ]]> <!-- "\''


def test_hostile_text_is_escaped_in_html_and_svg(small):
    doc = copy.deepcopy(small)
    for r in doc["records"]:
        r.update(machine=HOSTILE, build=HOSTILE + r["build"], note=HOSTILE)
        r["fields"]["host"] = HOSTILE
        r["series"].update(build=r["build"], host=HOSTILE)
    for f in doc["figures"]:
        f.update(machine=HOSTILE, build=HOSTILE + f["build"], measurement=HOSTILE
                 + f["measurement"], loop=HOSTILE + str(f.get("loop")))
    doc["records"][0]["program"] = HOSTILE
    doc["records"][0]["series"]["program"] = HOSTILE
    text = make_page(doc)
    assert "<script" not in text
    assert "<!-- " not in text
    assert_well_formed(text)
    titles = [t for svg in svgs(text) for t in svg_texts(svg)]
    assert any(t.startswith(HOSTILE) for t in titles)


def swatch_colours(body):
    """The colour of each series in a section's legend, in its order."""
    return re.findall(r'<li class="series"><span class="sw" style="border-top: 3px \w+ '
                      r'(#[0-9A-Fa-f]{6})"></span>(?: <span class="busy">BUSY</span>)? '
                      r'<span class="what">([^<]*)</span>', body)


def test_a_colour_is_a_series_and_the_page_says_so(suite_page):
    # One machine, several builds: each build its own colour, a build label
    # shared by two programs the same colour in both, and the key and each
    # legend say that a colour is a series, not a machine.
    body = dict(sections(suite_page))
    assert "A machine keeps its colour" not in suite_page
    assert ("A colour is one series (machine, build, native or emulated, host and CPU count), "
            "the same in every program's charts and tables; builds of one machine have "
            "colours of their own. A history chart, of one series, colours its figures "
            "instead, under a legend of its own.") in html.unescape(suite_page)
    brasmoor = swatch_colours(body["brasmoor"])
    builds = {what.split(" · ")[1]: colour for colour, what in brasmoor}
    assert len(brasmoor) == 2 == len(set(builds.values()))
    quennick = {what.split(" · ")[1]: colour for colour, what in swatch_colours(body["quennick"])}
    assert quennick["Linux/Intel v1.0"] == builds["Linux/Intel v1.0"]
    cindral = [c for c, _ in swatch_colours(body["cindral"])]
    assert len(cindral) == 2 and len(set(cindral)) == 2
    assert not set(cindral) & set(builds.values())
    for program, section in body.items():
        assert ('<li class="meaning">Colour: one series, the same on the whole page'
                in section), program
    assert ("Colour: one series, the same on the whole page; marker: thread count (below)."
            in body["korrantis"])
    assert "Colour: one series, the same on the whole page; marker: element type (below)." \
        in body["cindral"]


def test_past_nine_series_a_colour_comes_again_but_not_within_a_program(small):
    # brasmoor (drawn first): nine series (CPU counts 1 to 9) take the nine
    # colours; korrantis: the first of them and two new ones, which must
    # not take its colour nor each other's.
    def runs(program, counts):
        # benchlog's series of each record says the same as its fields.
        return variants(small, program, [
            {"build": "Linux/Intel v1.0", "fields": {"cpus": str(n)},
             "series": {"build": "Linux/Intel v1.0", "cpus": str(n)}} for n in counts])
    doc = runs("brasmoor", range(1, 10))
    more = runs("korrantis", (1, 10, 11))
    doc["records"] += more["records"]
    doc["figures"] += more["figures"]
    text = make_page(doc)
    body = dict(sections(text))
    brasmoor = [c for c, _ in swatch_colours(body["brasmoor"])]
    assert len(set(brasmoor)) == 9
    korrantis = swatch_colours(body["korrantis"])
    assert len(korrantis) == 3 and len({c for c, _ in korrantis}) == 3
    first = next(c for c, what in korrantis if "run on 1 CPU," in what)
    assert first == brasmoor[0]
    assert ("This page has 11 series and 9 colours: past the 9th a colour is used again, never "
            "twice in one program's charts of up to 9 series; the legend beside each chart says "
            "which is which.") in html.unescape(text)
    assert "This page has" not in make_page(small)


_BENCHLOG = source.find_benchlog(None)


@pytest.mark.skipif(not _BENCHLOG or not os.path.isfile(_BENCHLOG), reason="benchlog not built")
def test_the_page_shows_figures_as_benchlog_rounds_them(tmp_path):
    # A log with the figures 99.96 (MFLOPS, on the page) and 9.996 and
    # 99.96 (residuals, in benchlog's JSON only), through the real
    # benchlog: its texts are "10.0" and "100" (not 10.00, 99.96 or
    # 100.0), and the page shows benchlog's text, rounding nothing itself.
    log = os.path.join(os.path.dirname(TOOLS), "benchlog", "testdata", "native", "Dravolt.txt")
    with open(log, encoding="utf-8") as f:
        text = f.read()
    changed = (text.replace(" N  100    4244.45   166.80    20.30",
                            " N  100    4244.45   166.80    99.96", 1)
               .replace(" RE  5.16722466e-05  6.46698638e-04",
                        " RE  9.99600000e+00  9.99600000e+01", 1))
    assert changed.count("9.99600000e+0") == 2 and changed.count("    99.96") == 1
    (tmp_path / "Dravolt.txt").write_text(changed, encoding="utf-8")
    done = subprocess.run([_BENCHLOG, "json", "Dravolt.txt"], cwd=tmp_path,
                          capture_output=True, text=True, check=True)
    doc = json.loads(done.stdout)
    shown = {(f["measurement"], f["size"], f["threads"]): (f["value"], f["text"])
             for f in doc["figures"]}
    assert shown[("RE=resid", 100.0, 0)] == (9.996, "10.0")
    assert shown[("RE=resid", 500.0, 0)] == (99.96, "100")
    assert shown[("MFLOPS", 100.0, 2)] == (99.96, "100")

    def cells(doc):
        body = dict(sections(make_page(doc)))["dravolt"]
        return dict(re.findall(r"<tr><th>(N = [^<]*)</th><td>([^<]*)</td>", body))

    assert cells(doc)["N = 100 · 2"] == "100"
    assert cells(doc)["N = 500 · 4"] == "37.9"
    # The page's text is benchlog's: another text shows as it is.
    for f in doc["figures"]:
        if f["measurement"] == "MFLOPS" and f["size"] == 100.0 and f["threads"] == 2:
            f["text"] = "benchlog's text"
    assert cells(doc)["N = 100 · 2"] == "benchlog&#x27;s text"
