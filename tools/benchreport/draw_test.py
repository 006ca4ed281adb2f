"""Tests of draw.py: scales, numbers, line styles, colours and text size of
the charts."""

import re
import xml.etree.ElementTree as ET

import pytest

from benchreport import draw, layouts
from benchreport.testing import (
    SVG, BUSY, IDLE, BOARD, load, make_page, programs_of, sections, svgs, chart_of, histories,
    svg_texts, legend, assert_well_formed, variants)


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


def test_history_chart_for_a_series_of_several_dates(small):
    doc = variants(small, "korrantis", [
        {"start": "2026-10-01T10:00:00"},
        {"start": "2026-11-01T10:00:00"},
        {"start": "2026-11-01T12:00:00"},
        {"start": "2026-12-01T10:00:00", "emulated": True, "series": {"emulated": True}},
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


def test_same_colour_for_the_same_series_across_sections(small):
    # One machine and build in two programs: one series identity, one colour;
    # another machine: another colour.
    body = dict(sections(make_page(small)))

    def colour_of(section, machine):
        m = re.search(r'<span class="dot" style="background:(#[0-9A-Fa-f]{6})"></span>'
                      r"[^<]*</td><td>[^<]*</td><td>" + re.escape(machine), body[section])
        return m.group(1)
    assert colour_of("brasmoor", BUSY) == colour_of("korrantis", BUSY)
    assert colour_of("brasmoor", IDLE) != colour_of("brasmoor", BUSY)
    assert len(draw.PALETTE) >= 8 and len(set(draw.PALETTE)) == len(draw.PALETTE)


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


def test_a_programs_panels_share_one_kind_of_value_axis(small):
    # brasmoor's 32-operation panels span more than a decade, its
    # 2-operation ones do not: all six are logarithmic, each says so, and
    # each has numbers on its value axis.
    found = programs_of(small)["brasmoor"].series
    panels = layouts.gather(layouts.LAYOUTS["brasmoor"], found)
    spans = [draw.spans_decade(draw.panel_values(p, found)) for p in panels.values()]
    assert any(spans) and not all(spans)
    body = dict(sections(make_page(small)))["brasmoor"]
    charts = chart_of(body)
    assert len(charts) == len(spans)
    for svg in charts:
        assert "MFLOPS (log scale)" in svg_texts(svg)
        assert len(re.findall(r'id="c\d+p\d+-ytick_\d+"', svg)) >= 2


@pytest.mark.parametrize("marks,rows", [
    # Far apart: one row.
    ([("L1d 32K", 32.768), ("L2 512K", 524.288), ("L3 32768K", 33554.432)], [0, 0, 0]),
    # Two machines' first-level caches a half apart: the second goes up a
    # row; the second-level ones likewise; the third-level one fits below.
    ([("L1d 32K", 32.768), ("L1d 48K", 49.152), ("L2 512K", 524.288), ("L2 1024K", 1048.576),
      ("L3 32768K", 33554.432)], [0, 1, 0, 1, 0]),
    ([], []),
])
def test_cache_labels_take_a_row_of_their_own_where_they_would_meet(marks, rows):
    xs = [4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072]
    assert draw.cache_label_rows(marks, xs, 10, draw.WIDE - draw.LEFT - draw.RIGHT) == rows


def test_cache_labels_stand_above_the_panel_not_on_its_curves():
    from matplotlib.backends.backend_agg import FigureCanvasAgg

    found = programs_of(load("suite.json"))["cindral"].series
    layout = layouts.LAYOUTS["cindral"]
    panel = next(iter(layouts.gather(layout, found).values()))
    marks = [("L1d 32K", 32.768), ("L1d 48K", 49.152), ("L2 512K", 524.288),
             ("L2 1024K", 1048.576), ("L3 32768K", 33554.432)]
    fig, ax = draw.drawn_panel(layout, panel, found, marks, 0, True)
    canvas = FigureCanvasAgg(fig)
    canvas.draw()
    renderer = canvas.get_renderer()
    plot = ax.get_window_extent(renderer)
    labels = [t for t in ax.texts if t.get_text() in {m[0] for m in marks}]
    assert len(labels) == len(marks)
    boxes = [t.get_window_extent(renderer) for t in labels]
    for box in boxes:
        # Above the plot (where the curves are drawn), inside the figure.
        assert box.y0 >= plot.y1 and box.y1 <= fig.bbox.y1
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            assert not a.overlaps(b)
    # The title above them all.
    assert ax.title.get_window_extent(renderer).y0 >= max(box.y1 for box in boxes)
