"""What the report's tests share: the fixtures' paths and machines, the
pages made from them, and the parts of a page the tests look at.

The tests sit beside the modules they test (`<module>_test.py`); run them
all with `/usr/bin/python3 -m pytest tools/benchreport`.
"""

import copy
import datetime
import html.parser
import json
import os
import re
import xml.etree.ElementTree as ET

from benchreport import drawn, page, series, source


# tools/, where report.py and the fixtures are.
TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(TOOLS, "testdata", "report")
REPORT = os.path.join(TOOLS, "report.py")
SVG = "{http://www.w3.org/2000/svg}"
# The two machines of small.json: this machine under load, and one idle
# machine (a record of this machine whose /proc text and model were edited,
# so that the machines differ).
BUSY = "Example Cloud Machine, AMD EPYC (15 CPUs)"
IDLE = "Standard PC, AMD EPYC 7B13 (15 CPUs)"
# The board of board.json: an invented board in the real /proc format.
BOARD = "SOC2000 Cortex-A7 (4 CPUs)"


BUILT = source.find_benchlog(None)


def built_benchlog_reason():
    """Why the tests that run the built benchlog cannot (None: they can)."""
    if not BUILT or not os.path.isfile(BUILT):
        return "benchlog not built"
    return None


def load(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return json.load(f)


def collect(doc, mode="latest", **options):
    return series.collect(source.document_lines(doc, "test"), mode, **options)


def series_doc(doc):
    """benchlog series' document (a fixture's name, or the document)."""
    if doc is None:
        return None
    return drawn.read_series(load(doc) if isinstance(doc, str) else doc, "test")


def make_page(doc, mode="latest", series_of=None, stats=None):
    """The page of a benchlog json document; series_of: what benchlog
    series wrote of the same logs (a fixture's name or the document)."""
    info = page.PageInfo(sources=["test"], suite_version="1234abc",
                         generated="2026-12-25 08:00:00 UTC", mode=mode)
    return page.make_page(collect(doc, mode), info, None, stats, None, series_doc(series_of))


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


def variants(small, program, changes):
    """The program's latest record of the busy machine, once per change
    (a dict of record keys, with "fields" and benchlog's "series" merged),
    with its figures."""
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
            if key in ("fields", "series"):
                rec[key].update(value)
            else:
                rec[key] = value
        doc["records"].append(rec)
        doc["figures"] += [dict(f, record=n, start=rec["start"],
                                emulated=rec["emulated"]) for f in figs]
    return doc


def daily(first, n):
    day = datetime.date.fromisoformat(first)
    return [(day + datetime.timedelta(days=i)).isoformat() for i in range(n)]


def read_lines(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return list(source.read_stream(f, name).lines)


def programs_of_lines(lines, list_limit):
    programs = series.collect(lines, list_limit=list_limit).result()
    return [s for p in programs for s in p.series]
