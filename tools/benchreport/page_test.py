"""Tests of page.py: what the page says of itself and of each record, and
that it is well-formed and escapes what it shows."""

import copy
import re

from benchreport.testing import (
    load, make_page, sections, svgs, chart_of, histories, svg_texts, assert_well_formed, variants,
    daily)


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
