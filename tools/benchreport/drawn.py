"""What benchlog draws of each series (`benchlog series`): the figures of
each series as the page shows them (a record's, a set's medians, or the
medians of a series' passing records), each series' ratios to the first
series of its program, figure by figure, and per group of figures (one
chart line) their geometric mean with the lowest and highest ratio.

The report computes none of these numbers and rounds none: it matches
benchlog's series to its own (by series, what was drawn and the record
drawn) and shows benchlog's values and texts where its charts and tables
place them.
"""

from __future__ import annotations

from dataclasses import astuple, dataclass, field
from typing import Any, Optional

from .layouts import Layout
from .records import (Figure, figure_key, figure_text, figure_value, json_count, json_number,
                      series_ident)
from .series import Series
from .source import InputError

DRAWN_KINDS = ("latest", "set", "median", "single")
# Where the page's ratios come from, said in their place when it has none.
NO_RATIOS = ("Ratios between series are benchlog's: give --series FILE, written by "
             "benchlog series")


@dataclass
class Group:
    """One group of a series' figures (one chart line): benchlog's
    geometric mean of their ratios to the first series, over `figures`
    ratios, with its lowest and highest."""
    first: Figure
    figures: int
    ratio_text: str
    min_text: str
    max_text: str


@dataclass
class Entry:
    """One series as benchlog drew it."""
    ident: tuple
    drawn: str
    record: Optional[tuple[str, int]]
    set_id: Optional[str]
    records: int
    figures: list[Figure] = field(default_factory=list)
    groups: list[Group] = field(default_factory=list)

    @property
    def match(self) -> tuple:
        return (self.ident, self.drawn, self.record)


@dataclass
class SeriesDoc:
    """benchlog series' document: its mode and each program's series, in
    benchlog's order."""
    mode: str
    programs: dict[str, list[Entry]] = field(default_factory=dict)


def _text(obj: dict[str, Any], key: str, where: str) -> str:
    text = figure_text(obj, key)
    if text is None:
        raise InputError(f"{where}: \"{key}\" is not a text")
    return text


def _group(obj: Any, where: str) -> Group:
    if not isinstance(obj, dict) or not isinstance(obj.get("first"), dict):
        raise InputError(f"{where}: a group without its \"first\" figure")
    return Group(obj["first"], json_count(obj.get("figures")), _text(obj, "ratio_text", where),
                 _text(obj, "min_text", where), _text(obj, "max_text", where))


def _entry(obj: Any, where: str) -> Entry:
    if not isinstance(obj, dict) or not isinstance(obj.get("series"), dict):
        raise InputError(f"{where}: not a series with a \"series\" object")
    drawn = obj.get("drawn")
    if drawn not in DRAWN_KINDS:
        raise InputError(f"{where}: \"drawn\" is {drawn!r}, not one of "
                         f"{', '.join(DRAWN_KINDS)}")
    record = None
    rec = obj.get("record")
    if drawn != "median":
        if not isinstance(rec, dict):
            raise InputError(f"{where}: a {drawn} series without its \"record\"")
        record = (str(rec.get("file") or ""), json_count(rec.get("record")))
    figures = obj.get("figures")
    groups = obj.get("groups") or []
    if not isinstance(figures, list) or not isinstance(groups, list):
        raise InputError(f"{where}: \"figures\" and \"groups\" must be lists")
    figs = []
    for n, fig in enumerate(figures, 1):
        if not isinstance(fig, dict):
            continue
        if figure_value(fig) is not None:
            _text(fig, "text", f"{where}: figure {n}")
        if "ratio" in fig:
            _text(fig, "ratio_text", f"{where}: figure {n}")
        figs.append(fig)
    set_id = obj.get("set")
    return Entry(series_ident(obj["series"]), drawn, record,
                 str(set_id) if drawn == "set" and set_id is not None else None,
                 json_count(obj.get("records")), figs,
                 [_group(g, f"{where}: group {n}") for n, g in enumerate(groups, 1)])


def read_series(doc: Any, where: str) -> SeriesDoc:
    """The document benchlog series wrote."""
    if not isinstance(doc, dict) or not isinstance(doc.get("programs"), list):
        raise InputError(f"{where}: not the output of benchlog series")
    mode = doc.get("mode")
    if mode not in ("latest", "median"):
        raise InputError(f"{where}: \"mode\" is {mode!r}, not \"latest\" or \"median\"")
    out = SeriesDoc(str(mode))
    for n, prog in enumerate(doc["programs"], 1):
        at = f"{where}: program {n}"
        if not isinstance(prog, dict) or not isinstance(prog.get("series"), list):
            raise InputError(f"{at}: not a program with a \"series\" list")
        name = str(prog.get("program") or "")
        entries = out.programs.setdefault(name, [])
        entries += [_entry(e, f"{at} ({name}), series {i}")
                    for i, e in enumerate(prog["series"], 1)]
    return out


def match_of(s: Series) -> tuple:
    """What tells the report's series from benchlog's: its series, what was
    drawn of it (a set of rounds, as stats.apply marked it) and the record
    drawn (none for a median)."""
    if s.mode == "median":
        return (astuple(s.key), "median", None)
    drawn = "single" if s.mode == "single" else "set" if s.round_set is not None else "latest"
    return (astuple(s.key), drawn, s.latest.ident)


@dataclass
class Ratios:
    """A program's ratios to its first series, as benchlog gave them, by
    the report's series index: each figure's ratio text by its chart point,
    and each group by its (panel, line)."""
    cells: dict[int, dict[Any, str]] = field(default_factory=dict)
    groups: dict[int, dict[tuple[str, Any], Group]] = field(default_factory=dict)


@dataclass
class Drawn:
    """What benchlog series gives one program's section: benchlog's entry
    of each of the page's series (by index), whether benchlog's first
    series is the page's (the ratios are to it), and the page's series
    that benchlog did not draw."""
    doc_given: bool = False
    entries: dict[int, Entry] = field(default_factory=dict)
    first_agrees: bool = False
    missing: list[Series] = field(default_factory=list)

    def why_no_ratios(self, program: str, first: Series) -> str:
        if not self.doc_given:
            return NO_RATIOS
        return (f"No ratios: benchlog series does not give the first series of {program} "
                f"that the page has ({' · '.join(first.identity())}), so its ratios would "
                "be to another series.")

    def ratios(self, layout: Layout) -> Optional[Ratios]:
        """benchlog's ratios at the chart points and lines the page has: a
        figure's at its point, a group's at the panel and line of its first
        figure (a group that no chart draws is left out); none when they
        are not to the page's first series."""
        if not self.first_agrees:
            return None
        out = Ratios()
        for i, e in self.entries.items():
            if i == 0:
                continue
            cells: dict[Any, str] = {}
            for fig in e.figures:
                p = layout.place(fig)
                if p is not None and "ratio" in fig:
                    cells.setdefault((p.panel, p.line, p.x), str(fig["ratio_text"]))
            out.cells[i] = cells
            groups: dict[tuple[str, Any], Group] = {}
            for g in e.groups:
                p = layout.place(g.first)
                if p is not None:
                    groups.setdefault((p.panel, p.line), g)
            out.groups[i] = groups
        return out


def set_medians(s: Series, entry: Entry) -> None:
    """A median series drawn from benchlog's medians: its value and text,
    and its range (lowest and highest of the records taken)."""
    s.values, s.figs, s.samples, s.texts = {}, {}, {}, {}
    for fig in entry.figures:
        value = figure_value(fig)
        k = figure_key(fig)
        if value is None or k in s.values:
            continue
        s.values[k] = value
        s.figs[k] = fig
        texts = {value: figure_text(fig) or ""}
        low, high = json_number(fig.get("min")), json_number(fig.get("max"))
        if json_count(fig.get("n")) > 1 and low is not None and high is not None:
            s.samples[k] = [low, high]
            texts.setdefault(low, figure_text(fig, "min_text") or "")
            texts.setdefault(high, figure_text(fig, "max_text") or "")
        else:
            s.samples[k] = [value]
        s.texts[k] = texts


def apply(doc: Optional[SeriesDoc], program: str, series: list[Series]) -> Drawn:
    """Matches a program's series (before they are placed, after
    stats.apply marked the sets) to benchlog's; a median series takes
    benchlog's medians."""
    out = Drawn(doc_given=doc is not None)
    if doc is None:
        return out
    entries = doc.programs.get(program, [])
    by_match = {e.match: e for e in entries}
    for i, s in enumerate(series):
        e = by_match.get(match_of(s))
        if e is None:
            out.missing.append(s)
            continue
        out.entries[i] = e
        if s.mode == "median":
            set_medians(s, e)
    out.first_agrees = bool(entries) and out.entries.get(0) is entries[0]
    return out
