"""Tests of layouts.py: each program's panels, axes and the place of each
figure."""

import copy
import re
import xml.etree.ElementTree as ET

from benchreport import layouts
from benchreport.testing import BUSY, load, programs_of, sections, chart_of, chart_texts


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


def test_missing_figure_is_a_gap_not_a_point(small):
    doc = copy.deepcopy(small)
    # Drop the 4-thread figure of one column of the latest Linux/Intel
    # record of the busy machine.
    gone = [f for f in doc["figures"] if f["program"] == "brasmoor"
            and f["build"] == "Linux/Intel v1.0" and f["threads"] == 4
            and f["measurement"] == "2 Ops/Word 12.8" and f["machine"] == BUSY
            and f["unit"] == "MFLOPS"]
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
    # benchlog's check leaves this machine's dravolt record unverified (its
    # threaded solves differ; the log holds the unthreaded solve's residuals
    # only): amber, with benchlog's reason.
    assert ('<td class="v-unverified">unverified: threaded solves differ from the unthreaded '
            'one; the log holds residuals for the unthreaded solve only</td>' in found["dravolt"])
    assert len(text.encode()) < 10 << 20
