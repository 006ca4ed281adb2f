"""The HTML page: header, one section per program (legend, panels, ratio
and figure tables, history charts, records table)."""

from __future__ import annotations

import html
from dataclasses import astuple, dataclass, field
from typing import Any, Optional

from . import draw
from .drawn import Drawn, Ratios, SeriesDoc
from .drawn import apply as apply_drawn
from .layouts import THREADS, Layout, Panel, gather, layout_of, program_rank
from .records import Record, cache_sizes, plural
from .series import LIST_LIMIT, Collector, Program, Series, SeriesKey
from .fleet import FleetRun
from .stats import Stats, StepMark, apply

NOTE_SHOWN = 120      # characters of a note shown before it folds


def esc(text: Any) -> str:
    return html.escape("" if text is None else str(text))


def anchor_of(program: str) -> str:
    out = "".join(c if c.isascii() and c.isalnum() else "-" for c in program.lower())
    return "-".join(part for part in out.split("-") if part) or "program"


@dataclass
class PageInfo:
    """What the header says of the page."""
    sources: list[str] = field(default_factory=list)
    suite_version: Optional[str] = None
    generated: str = ""
    mode: str = "latest"


class Colours:
    """A colour per series, the same for it on the whole page: its
    machine, build, native or emulated run, host and CPU count (a series of
    another program with all of those gets the same colour).  Past the
    palette's nine colours one is used again, never for two series of one
    program while that program has no more series than colours."""

    def __init__(self) -> None:
        self.of_series: dict[tuple, str] = {}

    @staticmethod
    def identity(key: SeriesKey) -> tuple:
        return (key.machine_key, key.build, key.emulated, key.host, key.cpus)

    def assign(self, keys: list[SeriesKey]) -> None:
        """Colours for a program's series: those met before keep theirs,
        a new one takes the next colour that none of the others has."""
        taken = {self.of_series[self.identity(k)] for k in keys
                 if self.identity(k) in self.of_series}
        palette = draw.PALETTE
        for k in keys:
            ident = self.identity(k)
            if ident in self.of_series:
                continue
            start = len(self.of_series)
            order = [palette[(start + i) % len(palette)] for i in range(len(palette))]
            colour = next((c for c in order if c not in taken), order[0])
            self.of_series[ident] = colour
            taken.add(colour)

    def of(self, key: SeriesKey) -> str:
        ident = self.identity(key)
        if ident not in self.of_series:
            self.assign([key])
        return self.of_series[ident]

    def key_text(self) -> str:
        """What a colour means, as the page's key says it."""
        text = ("A colour is one series (machine, build, native or emulated, host and CPU "
                "count), the same in every program's charts and tables; builds of one machine "
                "have colours of their own. A history chart, of one series, colours its "
                "figures instead, under a legend of its own.")
        n, colours = len(self.of_series), len(draw.PALETTE)
        if n > colours:
            text += (f" This page has {n:,} series and {colours} colours: past the "
                     f"{colours}th a colour is used again, never twice in one program's charts "
                     f"of up to {colours} series; the legend beside each chart says which is "
                     "which.")
        return text


def swatch(s: Series) -> str:
    style = "dashed" if (s.bad or s.unverified) else "solid"
    busy = ' <span class="busy">BUSY</span>' if s.busy else ""
    return f'<span class="sw" style="border-top: 3px {style} {s.colour}"></span>{busy} '


def series_head(s: Series) -> str:
    return "<br>".join(esc(p) for p in s.identity())


def verdict_class(rec: Record) -> str:
    if rec.unverified:
        return "v-unverified"
    shown = rec.verdict if rec.passed or rec.verdict != "OK" else (rec.derived or "fail")
    return "v-" + "".join(c for c in shown.lower() if c.isalnum())


def legend(layout: Layout, panels: dict[str, Panel], series: list[Series]) -> str:
    lines = []
    for p in panels.values():
        lines += [ln for ln in p.lines() if ln not in lines]
    marked = {"element": "element type", THREADS: "thread count"}
    markers = (f"; marker: {marked.get(layout.line_name, layout.line_name)} (below)"
               if layout.line_name and layout.kind != "bars"
               and any(ln is not None for ln in lines) else "")
    items = [f'<li class="meaning">Colour: one series, the same on the whole page{markers}.'
             "</li>"]
    items += [f'<li class="series">{swatch(s)}<span class="what">{esc(s.label())}</span></li>'
              for s in series]
    if layout.line_name and layout.kind != "bars" and any(ln is not None for ln in lines):
        for li, line in enumerate(lines):
            glyph = draw.MARKER_GLYPHS[li % len(draw.MARKER_GLYPHS)]
            items.append(f'<li class="marker"><span class="glyph">{glyph}</span> '
                         f"{esc(layout.line_text(line))}</li>")
    if layout.threads_axis:
        items.append('<li class="marker"><span class="sw" style="border-top: 2px dotted #444">'
                     "</span>ideal: 1-thread figure × threads (up to the CPUs)</li>")
    return f'<ul class="legend">{"".join(items)}</ul>'


def ratio_table(layout: Layout, panels: dict[str, Panel], series: list[Series],
                ratios: Ratios) -> str:
    """Per panel and line: benchlog's geometric mean of each series' ratios
    to the first over the figures both have, with the lowest and highest."""
    ref = series[0]
    head = "".join(f"<th>{swatch(s)}{series_head(s)}"
                   f"{'<br><b>' + esc(s.verdict) + '</b>' if s.bad else ''}</th>"
                   for s in series[1:])
    rows = []
    for name, panel in panels.items():
        for line in panel.lines():
            cells = []
            for i in range(1, len(series)):
                if i not in ratios.groups:
                    cells.append("<td></td>")      # a series benchlog did not draw: said above
                    continue
                g = ratios.groups[i].get((name, line))
                if g is None:
                    cells.append("<td>no common figures</td>")
                    continue
                spread = (f" ({esc(g.min_text)}–{esc(g.max_text)}, {g.figures:,} figures)"
                          if g.figures > 1 else "")
                cells.append(f"<td><b>{esc(g.ratio_text)}</b>{spread}</td>")
            what = esc(name) + (f" · {esc(layout.line_text(line))}" if line is not None else "")
            rows.append(f"<tr><th>{what}</th>{''.join(cells)}</tr>")
    return (f'<p class="cap">Ratio of each series to {esc(" · ".join(ref.identity()))}'
            f" (geometric mean over the figures both have; lowest–highest ratio)</p>"
            f'<table class="ratio"><tr><th></th>{head}</tr>{"".join(rows)}</table>')


def figures_table(layout: Layout, panels: dict[str, Panel], series: list[Series],
                  ratios: Optional[Ratios] = None) -> str:
    head = "".join(f"<th>{swatch(s)}{series_head(s)}</th>" for s in series)
    if ratios is not None:
        head += "".join(f"<th>ratio {i + 2}/1</th>" for i in range(len(series) - 1))
    rows = []
    units: list[str] = []
    for name, panel in panels.items():
        if panel.unit not in units:
            units.append(panel.unit)
        for line in panel.lines():
            for x in panel.xs():
                where = panel.points.get((line, x))
                if where is None:
                    continue
                what = (f"{name}" + (f" · {layout.line_text(line)}" if line is not None else "")
                        + f" · {layout.x_text(x)}")
                cells = []
                for s in series:
                    v = s.values.get(where)
                    samples = s.samples.get(where, [])
                    rng = (f' <span class="rng">({esc(s.text(where, min(samples)))}–'
                           f"{esc(s.text(where, max(samples)))})</span>" if len(samples) > 1 else "")
                    spread = s.spreads.get(where)
                    if spread is not None:
                        rng = (f' <span class="rng">({esc(spread.texts[1])}–'
                               f"{esc(spread.texts[2])}; {esc(spread.text())})</span>")
                    cells.append(f"<td>{esc(s.text(where, v))}{rng}</td>")
                if ratios is not None:
                    cells += [f"<td>{esc(ratios.cells.get(i, {}).get(where, ''))}</td>"
                              for i in range(1, len(series))]
                rows.append(f"<tr><th>{esc(what)}</th>{''.join(cells)}</tr>")
    unit_text = ", ".join(u for u in units if u)
    return (f"<details><summary>All figures ({esc(unit_text)})</summary>"
            f'<table class="figs"><tr><th></th>{head}</tr>{"".join(rows)}</table></details>')


def note_cell(rec: Record) -> str:
    shown, full = rec.shown_note(), rec.full_note()
    title = f' title="{esc(full)}"' if full else ""
    if len(shown) <= NOTE_SHOWN:
        return f'<td class="note"{title}>{esc(shown)}</td>'
    return (f'<td class="note"{title}><details><summary>{esc(shown[:NOTE_SHOWN])}…</summary>'
            f"{esc(shown)}</details></td>")


def machine_state(rec: Record) -> str:
    busy = rec.busy_text()
    if busy:
        return f'<span class="busy">BUSY: {esc(busy)}</span>'
    load = rec.load1
    if load is None:
        return "not recorded"
    cpus = rec.cpu_count()
    return f"load {load:g}" + (f" on {plural(cpus, 'CPU')}" if cpus else "")


def records_table(prog: Program, series: list[Series], colours: Colours) -> str:
    drawn: dict[tuple, str] = {}
    for s in series:
        if s.mode == "latest":
            drawn[s.latest.ident] = "drawn"
        else:
            for r in s.records:
                drawn[r.ident] = "in the median" if s.mode == "median" else "drawn on its own"
    rows_of: dict[tuple, Record] = {}
    for rec in prog.listed:
        rows_of.setdefault(rec.ident, rec)
    for rec in prog.bad_listed:
        rows_of.setdefault(rec.ident, rec)
    for s in series:
        rows_of[s.latest.ident] = s.latest         # with its /proc text
        for rec in s.records[-LIST_LIMIT:]:        # a median's records, up to a bound
            rows_of.setdefault(rec.ident, rec)
    rows = []
    for rec in rows_of.values():
        extra = [w for w, on in (("interrupted", rec.interrupted), ("emulated", rec.emulated))
                 if on]
        colour = colours.of(SeriesKey.of(rec))
        rows.append(
            f'<tr><td title="{esc(rec.file)} record {rec.record}">'
            f'<span class="dot" style="background:{colour}"></span>{esc(rec.name)}</td>'
            f"<td>{esc(rec.build)}</td><td>{esc(rec.machine)}</td>"
            f"<td>{esc(rec.when)}</td>"
            f'<td class="{verdict_class(rec)}">{esc(rec.verdict_text)}'
            f"{' (' + esc(', '.join(extra)) + ')' if extra else ''}</td>"
            f"<td>{machine_state(rec)}</td>"
            f"<td>{esc(drawn.get(rec.ident, 'not drawn (older)'))}</td>"
            f"{note_cell(rec)}</tr>")
    more = prog.records - len(rows_of)
    if more > 0:
        rows.append(f'<tr><td colspan="8" class="more">… and {plural(more, "more record")} '
                    f"not listed (older records of the series above; "
                    f"{plural(prog.not_passed, 'record')} of this program did not pass)"
                    "</td></tr>")
    return ('<table class="records"><tr><th>record</th><th>build</th><th>machine</th>'
            "<th>start</th><th>verdict</th><th>machine state</th><th>chart</th>"
            f"<th>note</th></tr>{''.join(rows)}</table>")


STYLE = """
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 16px; margin: 1.5em auto;
       max-width: 1400px; color: #222; padding: 0 1em; }
h1 { font-size: 1.6em; } h2 { margin-top: 2em; border-bottom: 2px solid #ccc; }
.panels { display: flex; flex-wrap: wrap; gap: 0.5em 1em; margin: 0.5em 0; }
svg.chart { max-width: 100%; height: auto; display: block; }
table { border-collapse: collapse; margin: 0.6em 0; }
td, th { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
table.figs td, table.ratio td, table.fleet td.fig { text-align: right; }
.cap { font-weight: bold; margin: 1em 0 0.2em 0; }
.v-ok { color: #117733; font-weight: bold; }
.v-errors, .v-incomplete, .v-fail { color: #fff; background: #882255; font-weight: bold; }
.v-unverified, .amber { background: #ffbf00; color: #222; font-weight: bold; }
.amber { padding: 0.4em 0.8em; }
.busy { color: #882255; font-weight: bold; }
.sw { display: inline-block; width: 2.2em; height: 0; margin-right: 0.4em; vertical-align: middle; }
.dot { display: inline-block; width: 0.8em; height: 0.8em; border-radius: 50%; margin-right: 0.4em; }
.rng { color: #666; }
.note { color: #555; max-width: 30em; }
.more { color: #555; font-style: italic; }
.key { background: #f4f4f4; padding: 0.6em 1em; border-left: 4px solid #999; }
ul.legend { list-style: none; padding: 0; margin: 0.6em 0; }
ul.legend li { margin: 0.2em 0; }
ul.legend li.marker { display: inline-block; margin-right: 1.5em; }
.glyph { color: #444; }
.faster { color: #117733; }
figure { margin: 0; }
details { margin: 0.5em 0 1em 0; } summary { cursor: pointer; }
.v-pending { background: #ffbf00; color: #222; font-weight: bold; }
"""


def step_marks(layout: Layout, stats: Optional[Stats], s: Series) -> dict[Any, list[StepMark]]:
    """benchlog's steps of a series by the chart point they are of."""
    marks: dict[Any, list[StepMark]] = {}
    for m in stats.steps_of(s) if stats else []:
        p = layout.place(m.figure)
        if p is not None:
            marks.setdefault((p.panel, p.line, p.x), []).append(m)
    return marks


def steps_list(stats: Optional[Stats], programs: list[Program]) -> str:
    """The steps benchlog found in the histories, largest first."""
    if stats is None or (not stats.steps and not stats.searched):
        return ""
    if not stats.steps:
        return (f'<section id="steps"><h2>Steps</h2><p>No steps in the histories of the '
                f"{stats.searched:,} series with enough run dates.</p></section>")
    named: dict[tuple, Series] = {}
    for prog in programs:
        for s in prog.series:
            named.setdefault(astuple(s.key), s)
    items = []
    for m in stats.steps:
        found = named.get(m.ident)
        who = " · ".join([m.ident[0], *(found.identity() if found else [m.ident[2], m.ident[1]])])
        cls = "busy" if m.slower else "faster"
        items.append(f'<li class="{cls}"><b>{esc(who)}</b>: {esc(m.text())}</li>')
    return ('<section id="steps"><h2>Steps</h2>'
            f"<p>{plural(len(stats.steps), 'step')} where a figure's history stepped and held, "
            "largest first, as benchlog steps found them (each marked on its history chart "
            f"where the chart draws its figure): a step holds for at least {stats.min_dates} run "
            f"dates and moves the median by at least {stats.min_effect * 100:g} %; p is of a rank "
            "test, corrected for the places tried.</p>"
            f'<ol class="steps">{"".join(items)}</ol></section>')


FLEET_STATUS = {"gathered": "v-ok", "failed": "v-fail"}


def fleet_headlines(run: FleetRun) -> tuple[list[str], dict[str, list[str]]]:
    """The fleet page's figure columns: per program, the first panel of its
    charts, that panel's first line, at its first and last point on the x
    axis (threads 1 and 8, the smallest and largest size); and each host's
    cells.  A host's series of the program is its first one (the runner's
    build of the program); a missing figure is an empty cell."""
    per_program: dict[str, list[tuple[str, Series]]] = {}
    for h in run.hosts:
        for prog in h.programs():
            if prog.series:
                per_program.setdefault(prog.name, []).append((h.host, prog.series[0]))
    heads: list[str] = []
    cells: dict[str, list[str]] = {h.host: [] for h in run.hosts}
    for name in sorted(per_program, key=program_rank):
        layout = layout_of(name)
        found = per_program[name]
        panels = gather(layout, [s for _, s in found])
        if not panels:
            continue
        panel = next(iter(panels.values()))
        line = panel.lines()[0]
        xs = [x for x in panel.xs() if (line, x) in panel.points]
        at = xs[:1] + xs[-1:] if len(xs) > 1 else xs
        what = esc(panel.name) + (f" · {esc(layout.line_text(line))}" if line is not None else "")
        where_text = " and ".join(esc(layout.x_text(x)) for x in at)
        unit = f" ({esc(panel.unit)})" if panel.unit and panel.unit != panel.name else ""
        heads.append(f"<th>{esc(name)}<br>{what}{unit}<br>"
                     f'<span class="rng">{esc(layout.x_label)}: {where_text}</span></th>')
        of_host = dict(found)
        for h in run.hosts:
            s = of_host.get(h.host)
            if s is None:
                cells[h.host].append('<td class="fig"></td>')
                continue
            keys = [panel.points[(line, x)] for x in at]
            text = " · ".join(esc(s.text(k, s.values[k])) if k in s.values else "–" for k in keys)
            shown = verdict_class(s.latest)
            bad = (f'<br><span class="{shown}">{esc(s.verdict)}</span>'
                   if s.bad or shown != "v-ok" else "")
            cells[h.host].append(f'<td class="fig" title="{esc(" · ".join(s.identity()))}">'
                                 f"{text}{bad}</td>")
    return heads, cells


def fleet_section(run: FleetRun) -> str:
    """One row per host of a fleet run: its status and reason (lost and
    failed hosts too), how its records fared in benchlog's check, and the
    headline figures of its run."""
    heads, cells = fleet_headlines(run)
    counts = ", ".join(f"{n:,} {esc(status)}" for status, n in run.counts().items())
    passed = ("" if run.all_passed is None
              else "; all passed" if run.all_passed else "; <b>not all passed</b>")
    ended = f", the playbook ended: {esc(run.ended)}" if run.ended else ""
    rows = []
    for h in run.hosts:
        programs = h.programs()
        records = sum(p.records for p in programs)
        failing = sum(p.not_passed for p in programs)
        status_class = FLEET_STATUS.get(h.status, "v-pending")
        reason = esc(h.reason)
        if h.status == "gathered" and not records:
            check = "no records of this run in the input"
        elif not records:
            check = ""
        elif failing:
            check = (f'<span class="busy">{failing:,} of {plural(records, "record")} '
                     "did not pass</span>")
        else:
            check = f"{plural(records, 'record')}, all passed"
        folder = (("<br>" if reason else "") + f'<span class="rng">{esc(h.folder)}</span>'
                  if h.folder else "")
        rows.append(f"<tr><th>{esc(h.host)}</th><td class=\"{status_class}\">{esc(h.status)}</td>"
                    f"<td>{reason}{folder}</td><td>{check}</td>{''.join(cells[h.host])}</tr>")
    return (f'<section id="fleet"><h2>Fleet run {esc(run.run)}</h2>'
            f"<p>{plural(len(run.hosts), 'host')}: {counts}{passed}{ended} "
            f"(from {esc(run.source)}). Each host's status and reason are the fleet's; the "
            "figures are those of the host's records of this run, each program's first chart "
            "panel and line at the first and last point of its axis.</p>"
            '<table class="fleet"><tr><th>host</th><th>status</th><th>reason, results</th>'
            f"<th>check</th>{''.join(heads)}</tr>{''.join(rows)}</table></section>")


def program_section(prog: Program, colours: Colours, chart_no: int,
                    svg_files: Optional[dict[str, str]],
                    stats: Optional[Stats] = None,
                    of_benchlog: Optional[Drawn] = None) -> tuple[str, int]:
    layout = layout_of(prog.name)
    series = prog.series
    given = of_benchlog or Drawn()
    colours.assign([s.key for s in series])
    for i, s in enumerate(series):
        s.index = i
        s.colour = colours.of(s.key)
    panels = gather(layout, series)
    anchor = anchor_of(prog.name)
    part = [f'<section id="{esc(anchor)}" data-program="{esc(prog.name)}">',
            f"<h2>{esc(layout.title or prog.name)}</h2>"]
    if prog.not_passed:
        named = ", ".join(f"{esc(r.name)} {esc(r.verdict_text)}" for r in prog.bad_listed)
        if len(prog.bad_listed) < prog.not_passed:
            named += f" and {prog.not_passed - len(prog.bad_listed):,} more"
        part.append(f'<p class="busy">{prog.not_passed:,} of {plural(prog.records, "record")} '
                    f"did not pass: {named} (drawn dashed).</p>")
    for s in series:
        if s.unverified:
            part.append(f'<p class="amber">{esc(s.latest.name)}: {esc(s.latest.verdict_text)} '
                        "(drawn dashed).</p>")
    if given.doc_given:
        for s in given.missing:
            part.append(f'<p class="amber">benchlog series does not give this series as the page '
                        f"draws it: {esc(s.label())}"
                        f"{' (no figures drawn)' if s.mode == 'median' else ''}.</p>")
    if panels and series:
        chart_no += 1
        marks: list[tuple[str, float]] = []
        if layout.cache_marks:
            for s in series:
                for label, size in cache_sizes(s.latest):
                    if (label, size / layout.cache_unit) not in marks:
                        marks.append((label, size / layout.cache_unit))
        part.append(legend(layout, panels, series))
        drawn = draw.chart_panels(layout, panels, series, marks, chart_no)
        part.append(f'<figure class="chart-{esc(prog.name)}"><div class="panels">'
                    + "".join(svg for svg, _ in drawn) + "</div></figure>")
        if svg_files is not None:
            svg_files[prog.name] = draw.combine([svg for svg, _ in drawn],
                                                layout.columns, series)
        ratios = given.ratios(layout) if len(series) > 1 else None
        if ratios is not None:
            part.append(ratio_table(layout, panels, series, ratios))
        elif len(series) > 1:
            why = given.why_no_ratios(prog.name, series[0])
            part.append(f'<p class="cap no-ratios">{esc(why)}</p>')
        part.append(figures_table(layout, panels, series, ratios))
        for s in series:
            if len(s.history) > 1:
                dates = sorted(s.history)
                stepped = step_marks(layout, stats, s)
                svgs = draw.history_panels(layout, panels, s, chart_no, stepped)
                if svgs:
                    step = s.history_step
                    thinned = "" if step == "date" else f", {plural(len(dates), step)} drawn"
                    part.append(
                        f'<div class="history" data-series="{s.index}"><p class="cap">'
                        f"History: {swatch(s)}{esc(' · '.join(s.identity()))} "
                        f"({plural(max(s.run_dates, len(dates)), 'run date')}, "
                        f"{esc(s.first_date or dates[0])} to "
                        f"{esc(dates[-1])}; the latest record of each {step}{thinned}"
                        + (f"; {plural(sum(len(v) for v in stepped.values()), 'step')} marked"
                           if stepped else "") + ")</p>"
                        f'<div class="panels">{"".join(svgs)}</div></div>')
    else:
        part.append("<p>No figures in these records.</p>")
    part.append(records_table(prog, series, colours))
    part.append("</section>")
    return "\n".join(part), chart_no


def make_page(collector: Collector, info: PageInfo,
              svg_files: Optional[dict[str, str]] = None, stats: Optional[Stats] = None,
              fleet: Optional[FleetRun] = None, drawn: Optional[SeriesDoc] = None) -> str:
    """The page's HTML text.  svg_files, a dict, receives each program's
    panels as SVG text.  stats: benchlog's sets of rounds and steps; drawn:
    benchlog series' document (the medians and the ratios)."""
    programs = sorted(collector.result(), key=lambda p: program_rank(p.name))
    if stats is not None:
        for prog in programs:
            apply(stats, prog.series)
    colours = Colours()
    body, toc = [], []
    chart_no = 0
    for prog in programs:
        of_program = apply_drawn(drawn, prog.name, prog.series)
        text, chart_no = program_section(prog, colours, chart_no, svg_files, stats, of_program)
        body.append(text)
        toc.append(f'<li><a href="#{esc(anchor_of(prog.name))}">{esc(prog.name)}</a> '
                   f"({plural(prog.records, 'record')})</li>")
    srcs = ", ".join(esc(s) for s in info.sources) if info.sources else "benchlog JSON"
    how = ("the median of each series' good records" if info.mode == "median"
           else "the latest record of each series")
    version = esc(info.suite_version) if info.suite_version else "unknown"
    made_by = ""
    if collector.suites:
        made_by = ("; the records' runs were made by suite "
                   + ", ".join(f"{esc(v)} ({plural(n, 'record')})"
                               for v, n in sorted(collector.suites.items())))
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Benchmark results</title>
<style>{STYLE}</style>
</head>
<body>
<header>
<h1>Benchmark results</h1>
<p class="made">Report of suite version {version}, generated {esc(info.generated)}{made_by}.</p>
<p>From {srcs}: {plural(collector.records, 'record')}.</p>
</header>
<div class="key">
<p>Each line is one series: one machine, build, native or emulated run, and, where the
records say so, host and CPU count; it is drawn from {how} (the legend says which).
{esc(colours.key_text())}
Dashed: a record with ERRORS or INCOMPLETE (cut short), never mixed with good ones, or one
whose threaded solves differ in the last bits (amber).
Hollow markers: the load average before the run was above the machine's CPU count (BUSY).
Dotted: ideal scaling, the one-thread figure times the threads, up to the CPUs the run had.
A program's value axes are logarithmic where the figures of one of its panels span more than ten times.
A figure missing from a record is a gap, never drawn.
A series with records of several run dates has a history chart.
A series whose latest record is a round of a set (run_suite.sh --repeat) is drawn as the set's
median, with a bar from its lowest round to its highest; its table gives the rounds and the
spread (the median absolute deviation over the median, from benchlog).</p>
<p>Units: MFLOPS and MOPS are millions of floating-point and other operations per second,
MWIPS millions of Whetstone instructions per second, VAX MIPS Dhrystones per second / 1757;
MB/S millions of bytes per second (1 MB = 1,000,000 bytes); sizes in KB are thousands of bytes.</p>
</div>
{fleet_section(fleet) if fleet is not None else ''}
{steps_list(stats, programs)}
<ul>{''.join(toc)}</ul>
{''.join(body) if body else '<p>No records found.</p>'}
</body>
</html>
"""
