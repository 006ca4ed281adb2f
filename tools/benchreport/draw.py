"""matplotlib panels as inline SVG.

Each panel is an SVG of its own, drawn at the size it is shown (one unit
of the drawing is one CSS pixel), so that its text is as large as the
page's and the panels flow onto one, two or three columns with the page's
width.  The legend is the page's, in HTML beside the panels.
"""

from __future__ import annotations

import datetime
import io
import math
import xml.etree.ElementTree as ET
from typing import Any, Optional

import matplotlib

matplotlib.use("Agg")
from matplotlib.figure import Figure  # noqa: E402
import matplotlib.dates  # noqa: E402
import matplotlib.ticker  # noqa: E402

from .layouts import Layout, Panel  # noqa: E402
from .series import Series  # noqa: E402

# Chart text in the drawing's units, which are shown as CSS pixels: the
# page text's size.
TEXT = 16

matplotlib.rcParams.update({
    "svg.fonttype": "none",        # text stays text: smaller, searchable
    "svg.hashsalt": "benchreport",  # the same input gives the same page
    "font.family": "DejaVu Sans",
    "font.size": TEXT,
    "axes.titlesize": TEXT,
    "axes.labelsize": TEXT,
    "xtick.labelsize": TEXT,
    "ytick.labelsize": TEXT,
    "legend.fontsize": TEXT,
    "axes.grid": True,
    "grid.alpha": 0.35,
    "text.parse_math": False,      # a "$" in a log's text is a dollar sign
    "text.usetex": False,
})

# Colour-blind-safe qualitative palette (nine colours that stay apart for
# the common forms of colour blindness), dark ones first.
PALETTE = ["#332288", "#CC6677", "#117733", "#882255", "#44AA99",
           "#999933", "#AA4499", "#88CCEE", "#DDCC77"]
# The second dimension of a chart (element type, thread count, ...) is
# told by the marker, since the colour belongs to the series.
MARKERS = ["o", "s", "^", "D", "v", "P", "X", "*"]
MARKER_GLYPHS = ["●", "■", "▲", "◆", "▼", "✚", "✖", "★"]

# Drawn widths in CSS pixels: a panel of three in a row, and a wide panel.
NARROW = 440
WIDE = 740
PX = 72.0          # matplotlib's points per inch: one point is one unit


def tick_text(value: float, _pos: Any = None) -> str:
    """Axis numbers a reader takes in at a glance: 12,500, 35 M, 0.5."""
    if abs(value) >= 1e7:
        return f"{value / 1e6:,.0f} M"
    if abs(value) >= 10:
        return f"{value:,.0f}"
    return f"{value:g}"


def spans_decade(values: list[float]) -> bool:
    positive = [v for v in values if v > 0 and not math.isnan(v)]
    return bool(positive) and max(positive) > 10 * min(positive)


def ideal_values(series: Series, panel: Panel, xs: list) -> Optional[list[float]]:
    """The one-thread figure times the threads, up to the CPUs the run had."""
    base = series.values.get(panel.points.get((None, 1)))
    if base is None:
        return None
    cpus = [c for c in (r.cpu_count() for r in series.records) if c]
    cap = min(cpus) if cpus else None
    return [base * (min(x, cap) if cap else x) if isinstance(x, int) and x >= 1
            else math.nan for x in xs]


def panel_values(panel: Panel, series: list[Series]) -> list[float]:
    return [s.values[w] for s in series for w in panel.points.values() if w in s.values]


# One row of cache-size labels above a panel, in pixels.
LABEL_ROW = TEXT + 4


def label_width(text: str) -> float:
    """DejaVu Sans averages under 0.6 of its size per character."""
    return 0.6 * TEXT * len(text)


def cache_label_rows(marks: list[tuple[str, float]], xs: list, log_base: Optional[int],
                     plot_width: float) -> list[int]:
    """The row above the panel of each cache-size label (0 next to the
    panel): a label goes up a row where it would cover one before it, so
    that none covers another, and none a curve."""
    numeric = [x for x in xs if isinstance(x, (int, float)) and x > 0]
    if not marks or not numeric:
        return [0] * len(marks)
    lo, hi = min(numeric), max(numeric)

    def at(size: float) -> float:
        if hi <= lo:
            return 0.0
        if log_base:
            return plot_width * (math.log(size) - math.log(lo)) / (math.log(hi) - math.log(lo))
        return plot_width * (size - lo) / (hi - lo)

    rows = [0] * len(marks)
    right_edges: list[float] = []   # per row, where its last label ends
    for i in sorted(range(len(marks)), key=lambda k: marks[k][1]):
        label, size = marks[i]
        left = at(size) - label_width(label) / 2
        row = next((r for r, edge in enumerate(right_edges) if left > edge + 6), len(right_edges))
        if row == len(right_edges):
            right_edges.append(0.0)
        right_edges[row] = left + label_width(label)
        rows[i] = row
    return rows


def step_below(value: float) -> float:
    """The largest of 1, 2, 5 times a power of ten at or below value."""
    power = 10.0 ** math.floor(math.log10(value))
    return max(m * power for m in (1, 2, 5) if m * power <= value * (1 + 1e-9))


def step_above(value: float) -> float:
    """The smallest of 1, 2, 5 times a power of ten at or above value."""
    power = 10.0 ** math.floor(math.log10(value))
    return min(m * power for m in (1, 2, 5, 10) if m * power >= value * (1 - 1e-9))


def draw_panel(ax: Any, layout: Layout, panel: Panel, series: list[Series],
               cache_marks: list[tuple[str, float]], number: int, log_y: bool,
               label_rows: Optional[list[int]] = None) -> bool:
    """Draws one panel, its value axis logarithmic when log_y (one kind for
    all of a program's panels); returns log_y.  The cache sizes are lines
    across the panel, their labels above it, in the rows label_rows gives."""
    lines = panel.lines()
    xs = panel.xs()
    numeric = all(isinstance(x, (int, float)) for x in xs)
    positions = xs if numeric else list(range(len(xs)))
    rows = label_rows or [0] * len(cache_marks)
    if layout.kind == "bars":
        draw_bars(ax, layout, lines, xs, panel, series, number, log_y)
    else:
        for s in series:
            for li, line in enumerate(lines):
                ys = []
                for x in xs:
                    where = panel.points.get((line, x))
                    ys.append(s.values.get(where, math.nan) if where else math.nan)
                if all(math.isnan(y) for y in ys):
                    continue
                marker = MARKERS[li % len(MARKERS)] if line is not None else "o"
                artist, = ax.plot(
                    positions, ys, color=s.colour, marker=marker, markersize=7,
                    linewidth=2, linestyle="--" if (s.bad or s.unverified) else "-",
                    markerfacecolor="white" if s.busy else s.colour,
                    markeredgecolor=s.colour)
                artist.set_gid(f"series-{s.index}-{li}-{number}")
                if s.spreads:
                    range_bars(ax, positions, ys, [panel.points.get((line, x)) for x in xs], s,
                               f"range-{s.index}-{li}-{number}")
            if layout.threads_axis and numeric:
                ideal = ideal_values(s, panel, xs)
                if ideal and sum(not math.isnan(v) for v in ideal) > 1:
                    ax.plot(positions, ideal, color=s.colour, linestyle=":",
                            linewidth=1.4, alpha=0.9)
        for (label, size), row in zip(cache_marks, rows):
            ax.axvline(size, color="#555555", linewidth=1, linestyle=(0, (4, 2)))
            ax.annotate(label, xy=(size, 1.0), xycoords=("data", "axes fraction"),
                        xytext=(0, 3 + row * LABEL_ROW), textcoords="offset points",
                        va="bottom", ha="center", color="#333333", annotation_clip=False)
        if layout.x_log and numeric:
            ax.set_xscale("log", base=layout.x_log)
        if numeric:
            ax.set_xticks(xs)
            ax.set_xticklabels([layout.x_text(x) for x in xs],
                               rotation=45 if len(xs) > 6 else 0,
                               ha="right" if len(xs) > 6 else "center")
            ax.minorticks_off()
        if layout.invert_x:
            ax.invert_xaxis()
    above = (max(rows) + 1) * LABEL_ROW if cache_marks and layout.kind != "bars" else 0
    # placed: matplotlib need not measure the axes
    ax.set_title(panel.name, y=1.0, pad=6 + above)
    ax.set_xlabel(layout.x_label)
    ax.set_ylabel(y_label(panel.unit) + (" (log scale)" if log_y else ""))
    if log_y:
        ax.set_yscale("log")
        ax.yaxis.set_major_locator(matplotlib.ticker.LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
        ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(tick_text))
        ax.yaxis.set_minor_locator(matplotlib.ticker.NullLocator())
        # From the 1-2-5 step below the lowest figure to the one above the
        # highest: a panel whose own figures lie within a decade still has
        # numbers on its axis.
        drawn = [v for v in (list(ax.dataLim.intervaly) if layout.kind != "bars" else [])
                 + panel_values(panel, series) if v > 0 and math.isfinite(v)]
        if drawn:
            ax.set_ylim(step_below(min(drawn)), step_above(max(drawn)))
    else:
        ax.set_ylim(bottom=0)
        ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(tick_text))
    return log_y


def range_bars(ax: Any, positions: list, ys: list[float], wheres: list, s: Series,
               gid: str) -> None:
    """A set's range at each of its points: from its lowest round to its
    highest (benchlog's figures), around the median drawn."""
    xs, mids, lows, highs = [], [], [], []
    for x, y, where in zip(positions, ys, wheres):
        f = s.spreads.get(where) if where else None
        if f is None or math.isnan(y):
            continue
        xs.append(x)
        mids.append(y)
        lows.append(max(0.0, y - f.low))
        highs.append(max(0.0, f.high - y))
    if xs:
        bars = ax.errorbar(xs, mids, yerr=[lows, highs], fmt="none", ecolor=s.colour,
                           elinewidth=1.4, capsize=4)
        bars.lines[2][0].set_gid(gid)


def draw_bars(ax: Any, layout: Layout, lines: list, xs: list, panel: Panel,
              series: list[Series], number: int, log_y: bool) -> None:
    """Groups of bars, one group per test; within a group one cluster per
    thread count, one bar per series."""
    n = len(lines) * len(series)
    width = 0.8 / max(n, 1)
    ticks, labels = [], []
    for gi, x in enumerate(xs):
        for li, line in enumerate(lines):
            for si, s in enumerate(series):
                pos = gi - 0.4 + width * (li * len(series) + si + 0.5)
                where = panel.points.get((line, x))
                value = s.values.get(where) if where else None
                if value is None:
                    continue        # a missing figure is a gap
                bar = ax.bar(pos, value, width * 0.92,
                             color=s.colour if not s.busy else "white",
                             edgecolor=s.colour, linewidth=1.2,
                             hatch="//" if s.bad else None,
                             linestyle="--" if s.bad else "-")
                bar.patches[0].set_gid(f"series-{s.index}-{li}-{gi}-{number}")
                if where in s.spreads:
                    range_bars(ax, [pos], [value], [where], s,
                               f"range-{s.index}-{li}-{gi}-{number}")
            centre = gi - 0.4 + width * (li * len(series) + len(series) / 2)
            ticks.append(centre)
            labels.append(f"{line}T" if isinstance(line, int) else str(line))
    ax.set_xticks(ticks)
    ax.set_xticklabels(labels)
    for gi, x in enumerate(xs):
        ax.annotate(str(x), xy=(gi, 0), xycoords=("data", "axes fraction"),
                    xytext=(0, -30), textcoords="offset points", ha="center",
                    va="top", fontweight="bold")
    ax.set_xlim(-0.5, len(xs) - 0.5)
    ax.xaxis.labelpad = 28


def y_label(unit: str) -> str:
    return {
        "MFLOPS": "MFLOPS",
        "MB/S": "MB/S (1 MB = 10⁶ bytes)",
        "MWIPS": "MWIPS",
        "MOPS": "MOPS",
        "Dhrys/sec": "Dhrystones per second",
        "VAX MIPS": "VAX MIPS",
        "seconds": "seconds",
    }.get(unit, unit or "value")


def svg_text(fig: Figure, prefix: str) -> str:
    """The figure as an SVG element for the page (ids made unique with
    prefix), drawn at its own size in CSS pixels."""
    buf = io.StringIO()
    fig.savefig(buf, format="svg", metadata={"Date": None})
    return compact_svg(buf.getvalue(), prefix)


def _round_numbers(text: str) -> str:
    """Numbers in an attribute value to a tenth: the same drawing in half
    the bytes."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == "." and i + 1 < n and text[i + 1].isdigit() and i > 0 and text[i - 1].isdigit():
            j = i + 2
            while j < n and text[j].isdigit():
                j += 1
            out.append(text[i:i + 2])
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out)


_ROUNDED = ("d", "x", "y", "x1", "x2", "y1", "y2", "points", "transform", "viewBox")


def compact_svg(text: str, prefix: str) -> str:
    """matplotlib's SVG made fit for inlining: no XML prologue or metadata,
    numbers to a tenth, ids prefixed, shown at its drawn size."""
    ns = "http://www.w3.org/2000/svg"
    xlink = "http://www.w3.org/1999/xlink"
    ET.register_namespace("", ns)
    ET.register_namespace("xlink", xlink)
    root = ET.fromstring(text)
    for parent in list(root.iter()):
        for child in list(parent):
            if child.tag == f"{{{ns}}}metadata":
                parent.remove(child)
    for el in root.iter():
        for attr in _ROUNDED:
            if attr in el.attrib:
                el.set(attr, _round_numbers(el.get(attr) or ""))
        if "id" in el.attrib:
            el.set("id", f"{prefix}-{el.get('id')}")
        for attr in ("href", f"{{{xlink}}}href"):
            ref = el.get(attr)
            if ref and ref.startswith("#"):
                el.set(attr, f"#{prefix}-{ref[1:]}")
        for attr in ("clip-path", "style", "mask", "fill"):
            value = el.get(attr)
            if value and "url(#" in value:
                el.set(attr, value.replace("url(#", f"url(#{prefix}-"))
    view = (root.get("viewBox") or "0 0 0 0").split()
    width, height = float(view[2]), float(view[3])
    root.attrib.pop("width", None)
    root.attrib.pop("height", None)
    root.set("width", f"{width:.0f}")
    root.set("height", f"{height:.0f}")
    root.set("class", "chart")
    root.set("role", "img")
    return ET.tostring(root, encoding="unicode", short_empty_elements=True)


LEFT, RIGHT = 100, 40


def panel_figure(wide: bool, height: float = 330, bottom: float = 62,
                 left: float = LEFT, top: float = 30) -> tuple[Figure, Any]:
    """A figure of one panel, its margins in pixels: room for tick labels of
    up to seven characters and the axis titles at the page text's size."""
    width = WIDE if wide else NARROW
    fig = Figure(figsize=(width / PX, height / PX))
    fig.subplots_adjust(left=left / width, right=1 - RIGHT / width, top=1 - top / height,
                        bottom=bottom / height)
    return fig, fig.subplots()


def chart_panels(layout: Layout, panels: dict[str, Panel], series: list[Series],
                 cache_marks: list[tuple[str, float]], chart_no: int) -> list[tuple[str, bool]]:
    """Each panel's SVG, and whether its value axis is logarithmic: all of
    a program's panels are, when the figures of one of them span more than
    a decade, so that its panels read alike."""
    out = []
    log_y = any(spans_decade(panel_values(p, series)) for p in panels.values())
    for i, panel in enumerate(panels.values()):
        fig, ax = drawn_panel(layout, panel, series, cache_marks, i, log_y)
        out.append((svg_text(fig, f"c{chart_no}p{i}"), log_y))
    return out


def drawn_panel(layout: Layout, panel: Panel, series: list[Series],
                cache_marks: list[tuple[str, float]], number: int,
                log_y: bool) -> tuple[Figure, Any]:
    """One panel in a figure of its own, with room above it for the rows
    of cache-size labels."""
    wide = layout.columns == 1
    xs = panel.xs()
    turned = layout.kind != "bars" and len(xs) > 6
    bottom = 96 if layout.kind == "bars" else 112 if turned else 62
    marks = cache_marks if layout.kind != "bars" else []
    plot_width = (WIDE if wide else NARROW) - LEFT - RIGHT
    rows = cache_label_rows(marks, xs, layout.x_log, plot_width)
    above = (max(rows) + 1) * LABEL_ROW if marks else 0
    fig, ax = panel_figure(wide, 300 + bottom + above, bottom, top=30 + above)
    draw_panel(ax, layout, panel, series, marks, number, log_y, rows)
    return fig, ax


HISTORY_LINES = 6


def history_points(panel: Panel) -> list[tuple[Any, Any]]:
    """The (line, x) points of a panel that its history chart follows: all
    lines, at most HISTORY_LINES points spread over the x axis."""
    points = list(panel.points)
    if len(points) <= HISTORY_LINES:
        return points
    step = (len(points) - 1) / (HISTORY_LINES - 1)
    return [points[round(i * step)] for i in range(HISTORY_LINES)]


def history_panels(layout: Layout, panels: dict[str, Panel], s: Series,
                   chart_no: int, steps: Optional[dict[Any, list[Any]]] = None) -> list[str]:
    """One panel per panel of the program: each followed figure's value per
    run date of the series.  steps: benchlog's steps of the series by the
    point they are of; a followed figure's step is marked at its date (and
    a figure with a step is always followed)."""
    steps = steps or {}
    dates = sorted(s.history)
    when = [datetime.date.fromisoformat(d) for d in dates]
    out = []
    # One kind of value axis for all of them, as for the program's panels.
    log_y = any(spans_decade([s.history[d][panel.points[p]] for p in history_points(panel)
                              for d in dates if panel.points[p] in s.history[d]])
                for panel in panels.values())
    for i, panel in enumerate(panels.values()):
        points = history_points(panel)
        points += [pt for pt, where in panel.points.items()
                   if where in steps and pt not in points]
        legend_rows = (len(points) + 1) // 2
        bottom = 62 + 24 * legend_rows
        fig, ax = panel_figure(False, 270 + bottom, bottom)
        drawn: list[float] = []
        for li, (line, x) in enumerate(points):
            where = panel.points[(line, x)]
            ys = [s.history[d].get(where, math.nan) for d in dates]
            if all(math.isnan(y) for y in ys):
                continue
            drawn += [y for y in ys if not math.isnan(y)]
            name = layout.x_text(x) if not isinstance(x, str) else x
            if line is not None:
                name = f"{layout.line_text(line)}, {name}"
            artist, = ax.plot(when, ys, marker=MARKERS[li % len(MARKERS)], markersize=6,
                              linewidth=1.6, color=PALETTE[li % len(PALETTE)], label=name)
            artist.set_gid(f"history-{s.index}-{li}-{i}")
            for mark in steps.get(where, []):
                at = datetime.date.fromisoformat(mark.date)
                colour = PALETTE[li % len(PALETTE)]
                line_at = ax.axvline(at, color=colour, linewidth=1.2, linestyle=(0, (5, 3)))
                line_at.set_gid(f"step-{s.index}-{li}-{i}")
                ax.annotate(f"×{mark.ratio_text}", xy=(at, 1.0),
                            xycoords=("data", "axes fraction"), xytext=(3, -3),
                            textcoords="offset points", va="top", ha="left", color=colour)
        if not drawn:
            continue
        if log_y:
            ax.set_yscale("log")
            ax.yaxis.set_major_locator(matplotlib.ticker.LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
            ax.yaxis.set_minor_locator(matplotlib.ticker.NullLocator())
            positive = [v for v in drawn if v > 0]
            if positive:
                ax.set_ylim(step_below(min(positive)), step_above(max(positive)))
        else:
            ax.set_ylim(bottom=0)
        ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(tick_text))
        locator = matplotlib.dates.AutoDateLocator(maxticks=4)
        ax.xaxis.set_major_locator(locator)
        ax.xaxis.set_major_formatter(matplotlib.dates.ConciseDateFormatter(locator))
        ax.set_title(panel.name, y=1.0, pad=6)  # placed: matplotlib need not measure the axes
        ax.set_ylabel(y_label(panel.unit) + (" (log scale)" if log_y else ""))
        ax.set_xlabel("run date")
        ax.legend(loc="upper center", bbox_to_anchor=(0.5, -52 / ax.bbox.height), ncol=2,
                  frameon=False,
                  handlelength=1.5, columnspacing=0.8)
        out.append(svg_text(fig, f"h{chart_no}s{s.index}p{i}"))
    return out


def combine(svgs: list[str], columns: int, series: list[Series]) -> str:
    """A program's panels as one stand-alone SVG document, in rows of
    `columns` panels, under a legend of its series."""
    ns = "http://www.w3.org/2000/svg"
    roots = [ET.fromstring(s) for s in svgs]
    cell_w = max((float(r.get("width") or 0) for r in roots), default=0)
    cell_h = max((float(r.get("height") or 0) for r in roots), default=0)
    cols = max(1, min(columns, len(roots)))
    rows = math.ceil(len(roots) / cols)
    top = 12 + 24 * len(series)
    # DejaVu Sans averages under 0.6 of its size per character.
    text_w = 56 + 0.6 * TEXT * max((len(s.label()) for s in series), default=0)
    width, height = max(cell_w * cols, text_w), top + cell_h * rows
    outer = ET.Element(f"{{{ns}}}svg", {"width": f"{width:.0f}", "height": f"{height:.0f}",
                                        "viewBox": f"0 0 {width:.0f} {height:.0f}",
                                        "version": "1.1"})
    for i, s in enumerate(series):
        y = 20 + 24 * i
        line = {"x1": "8", "x2": "40", "y1": str(y - 5), "y2": str(y - 5), "stroke": s.colour,
                "stroke-width": "3"}
        if s.bad or s.unverified:
            line["stroke-dasharray"] = "6 3"
        ET.SubElement(outer, f"{{{ns}}}line", line)
        text = ET.SubElement(outer, f"{{{ns}}}text", {
            "x": "48", "y": str(y), "style": f"font: {TEXT}px 'DejaVu Sans'"})
        text.text = s.label()
    for i, root in enumerate(roots):
        root.set("x", f"{(i % cols) * cell_w:.0f}")
        root.set("y", f"{top + (i // cols) * cell_h:.0f}")
        root.attrib.pop("class", None)
        outer.append(root)
    return '<?xml version="1.0" encoding="utf-8"?>\n' + ET.tostring(outer, encoding="unicode")
