#!/usr/bin/python3
"""Draws the suite's results logs as one self-contained HTML page.

    report.py LOG|DIR... -o FILE [--benchlog PATH] [--median]
    report.py --json FILE -o FILE

The figures come from `benchlog json`; this script never reads a log
itself.  The page has one section per program found, its charts inline as
SVG (nothing is fetched when the page is opened), a table of every record
with its verdict, and, where several machines or builds are present, the
ratio of each to the first.
"""

import argparse
import html
import io
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
from collections import OrderedDict

import matplotlib

matplotlib.use("Agg")
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402

matplotlib.rcParams.update({
    "svg.fonttype": "none",        # text stays text: smaller, searchable
    "svg.hashsalt": "benchreport",  # the same input gives the same page
    "font.family": "DejaVu Sans",
    "font.size": 10,
    "axes.titlesize": 11,
    "axes.labelsize": 10,
    "legend.fontsize": 9,
    "axes.grid": True,
    "grid.alpha": 0.35,
})

# Colour-blind-safe qualitative palette (nine colours that stay apart for
# the common forms of colour blindness), dark ones first.
PALETTE = ["#332288", "#CC6677", "#117733", "#882255", "#44AA99",
           "#999933", "#AA4499", "#88CCEE", "#DDCC77"]
# The second dimension of a chart (element type, thread count, ...) is
# told by the marker, since the colour belongs to the machine.
MARKERS = ["o", "s", "^", "D", "v", "P", "X", "*"]

PROGRAM_ORDER = ["brasmoor", "velshade", "quennick", "ostrelle", "dravolt",
                 "cindral", "korrantis", "korrantis2", "mirevand", "tessivar"]

PROGRAM_TITLES = {
    "brasmoor": "brasmoor: threaded add-and-multiply MFLOPS",
    "velshade": "velshade: add-and-multiply MFLOPS with four-lane vectors",
    "quennick": "quennick: threaded Whetstone",
    "ostrelle": "ostrelle: threaded Dhrystone",
    "dravolt": "dravolt: threaded single-precision Linpack",
    "cindral": "cindral: memory reading speed",
    "korrantis": "korrantis: threaded bus reading speed",
    "korrantis2": "korrantis2: bus reading speed, staggered starting addresses",
    "mirevand": "mirevand: serial and random memory access",
    "tessivar": "tessivar: OpenMP MFLOPS",
}

GOOD = "OK"

# ---------------------------------------------------------------------------
# Input


def find_benchlog(option):
    """The benchlog binary: --benchlog, else the native build beside this
    script's repository, else the PATH."""
    if option:
        return option
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    built = os.path.join(repo, "build", "native", "bin", "benchlog")
    if os.access(built, os.X_OK):
        return built
    return shutil.which("benchlog")


def run_benchlog(benchlog, paths):
    if not benchlog:
        raise SystemExit("report.py: benchlog not found (build it with "
                         "`make build`, or give --benchlog PATH)")
    try:
        done = subprocess.run([benchlog, "json", *paths],
                              stdout=subprocess.PIPE, check=False)
    except OSError as e:
        raise SystemExit(f"report.py: cannot run {benchlog}: {e}")
    # benchlog says on standard error what it skipped; that passes through.
    # Status 1 means some record failed its check, which the page shows;
    # anything else is a usage or read error.
    if done.returncode not in (0, 1) or not done.stdout.strip():
        raise SystemExit(f"report.py: {benchlog} json ended with status "
                         f"{done.returncode}")
    return json.loads(done.stdout)


# ---------------------------------------------------------------------------
# Records, machines and series


def record_id(obj):
    return (obj.get("file"), obj.get("record"))


def cpu_count(rec):
    """The CPUs a run could use: the runner's cpus field, else the count
    in the machine's name, else the processor lines of its /proc text."""
    fields = rec.get("fields") or {}
    for text in (fields.get("cpus"),):
        try:
            return int(text)
        except (TypeError, ValueError):
            pass
    m = re.search(r"\((\d+) CPUs?\)", rec.get("machine") or "")
    if m:
        return int(m.group(1))
    n = len(re.findall(r"^processor\s*:", rec.get("cpuinfo") or "", re.M))
    return n or None


def load_average(rec):
    try:
        return float((rec.get("fields") or {}).get("load1"))
    except (TypeError, ValueError):
        return None


def busy_text(rec):
    """'load 12.3 on 8 CPUs' when the machine was busier than its CPUs."""
    load, cpus = load_average(rec), cpu_count(rec)
    if load is None or cpus is None or load <= cpus:
        return None
    return f"load {load:g} on {cpus} CPU{'s' if cpus != 1 else ''}"


def size_in_bytes(text):
    """'32K' -> 32768, '8M' -> 8388608, '512 KB' -> 524288."""
    m = re.fullmatch(r"\s*(\d+(?:\.\d+)?)\s*([KMG]?)i?B?\s*", text or "", re.I)
    if not m:
        return None
    scale = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}[m.group(2).upper()]
    return int(float(m.group(1)) * scale)


def cache_sizes(rec):
    """[(name, bytes)] of the caches the record names: the runner's fields,
    else the 'cache size' line of the /proc text."""
    fields = rec.get("fields") or {}
    found = []
    for key, name in (("cache_l1d", "L1d"), ("cache_l2", "L2"), ("cache_l3", "L3")):
        size = size_in_bytes(fields.get(key))
        if size:
            found.append((f"{name} {fields[key]}", size))
    if not found:
        m = re.search(r"^cache size\s*:\s*(.+)$", rec.get("cpuinfo") or "", re.M)
        size = size_in_bytes(m.group(1)) if m else None
        if size:
            found.append((f"cache {m.group(1).strip()} (cpuinfo)", size))
    return found


class Series:
    """What one line of a chart stands for: one machine and build, drawn
    from its latest record, the median of its good records, or (in median
    mode) one bad record on its own."""

    def __init__(self, machine_key, machine, build, records, mode):
        self.machine_key = machine_key
        self.machine = machine
        self.build = build
        self.records = records          # the records behind it, oldest first
        self.mode = mode                # "latest", "median" or "single"
        self.verdict = (records[-1].get("verdict") if mode != "median" else GOOD)
        self.interrupted = any(r.get("interrupted") for r in records)
        self.emulated = any(r.get("emulated") for r in records)
        busy = [busy_text(r) for r in records]
        self.busy = [b for b in busy if b]
        self.colour = None
        self.values = {}                # figure key -> value
        self.samples = {}               # figure key -> the values behind it
        self.figs = {}                  # figure key -> one of its figures

    @property
    def bad(self):
        return self.verdict != GOOD

    def how(self, total):
        if self.mode == "median":
            n = len(self.records)
            return f"median of {n} records" if n > 1 else "1 record"
        rec = self.records[-1]
        when = (rec.get("start") or "").replace("T", " ")
        if self.mode == "latest" and total > 1:
            return f"latest of {total} records, {when}"
        return f"record of {when}" if when else "1 record"

    def label(self, total):
        parts = [f"{self.machine} · {self.build}", self.how(total)]
        if self.bad:
            cut = " (interrupted)" if self.interrupted else ""
            parts.append(f"{self.verdict}{cut}")
        if self.busy:
            parts.append("BUSY " + self.busy[-1])
        if self.emulated:
            parts.append("emulated")
        # A "$" would start matplotlib's mathematical text.
        return ", ".join(parts).replace("$", r"\$")


def figure_key(fig):
    return (fig.get("measurement"), fig.get("size"), fig.get("size_unit"),
            fig.get("threads"), fig.get("unit"))


def build_series(records, figures, mode):
    """One series per machine and build (plus, in median mode, one per bad
    record), in the order the machines and builds first appear."""
    by_record = OrderedDict()
    for rec in records:
        by_record[record_id(rec)] = rec
    figs_of = {}
    for fig in figures:
        figs_of.setdefault(record_id(fig), []).append(fig)

    groups = OrderedDict()
    for rec in by_record.values():
        key = (rec.get("machine_key"), rec.get("build"))
        groups.setdefault(key, []).append(rec)

    series, totals = [], {}
    for (mkey, build), recs in groups.items():
        recs = sorted(recs, key=lambda r: (r.get("start") or "", r.get("file") or "",
                                           r.get("record") or 0))
        machine = recs[-1].get("machine") or mkey or "unknown machine"
        if mode == "median":
            good = [r for r in recs if r.get("verdict") == GOOD]
            chosen = []
            if good:
                chosen.append(Series(mkey, machine, build, good, "median"))
            chosen += [Series(mkey, machine, build, [r], "single")
                       for r in recs if r.get("verdict") != GOOD]
        else:
            chosen = [Series(mkey, machine, build, recs, "latest")]
        for s in chosen:
            if s.mode == "median":
                samples = {}
                for r in s.records:
                    seen = set()
                    for fig in figs_of.get(record_id(r), []):
                        k = figure_key(fig)
                        if k in seen or not isinstance(fig.get("value"), (int, float)):
                            continue
                        seen.add(k)
                        samples.setdefault(k, []).append(float(fig["value"]))
                s.values = {k: statistics.median(v) for k, v in samples.items()}
                s.samples = samples
                for r in s.records:
                    for fig in figs_of.get(record_id(r), []):
                        s.figs.setdefault(figure_key(fig), fig)
            else:
                for fig in figs_of.get(record_id(s.records[-1]), []):
                    k = figure_key(fig)
                    if k not in s.values and isinstance(fig.get("value"), (int, float)):
                        s.values[k] = float(fig["value"])
                        s.figs[k] = fig
                s.samples = {k: [v] for k, v in s.values.items()}
            totals[id(s)] = len(recs)
            series.append(s)
    return series, totals


class Colours:
    """The same colour for the same machine on the whole page.  A second
    build of a machine within one program takes a colour of its own, kept
    for that machine and build everywhere."""

    def __init__(self, machine_keys):
        self.machine = {}
        for k in machine_keys:
            if k not in self.machine:
                self.machine[k] = PALETTE[len(self.machine) % len(PALETTE)]
        self.extra = {}

    def assign(self, series):
        first_build = {}
        for s in series:
            first_build.setdefault(s.machine_key, s.build)
            if first_build[s.machine_key] == s.build:
                s.colour = self.machine[s.machine_key]
            else:
                key = (s.machine_key, s.build)
                if key not in self.extra:
                    n = len(self.machine) + len(self.extra)
                    self.extra[key] = PALETTE[n % len(PALETTE)]
                s.colour = self.extra[key]


# ---------------------------------------------------------------------------
# What each program's charts show


class Point:
    """Where one figure goes: panel, line within the panel, x position."""
    __slots__ = ("panel", "line", "x")

    def __init__(self, panel, line, x):
        self.panel, self.line, self.x = panel, line, x


def threads_number(value):
    return value if isinstance(value, int) else None


def size_label(fig):
    size, unit = fig.get("size"), fig.get("size_unit")
    if size is None:
        return None
    text = f"{size:g}" if isinstance(size, float) else str(size)
    return f"{text} {unit}" if unit and unit != "N" else (f"N = {text}" if unit == "N" else text)


def ops_per_word(measurement):
    m = re.search(r"(\d+)\s*Ops/Word", measurement or "", re.I)
    return int(m.group(1)) if m else None


def place_mflops_threads(fig):
    if fig.get("unit") != "MFLOPS" or threads_number(fig.get("threads")) is None:
        return None
    ops = ops_per_word(fig.get("measurement"))
    size = size_label(fig)
    if size is None:
        m = re.search(r"Word\s+([\d.]+)", fig.get("measurement") or "")
        size = f"{m.group(1)} KB" if m else fig.get("measurement")
    panel = f"{ops} operations per word, {size}" if ops else f"{fig.get('measurement')}"
    return Point(panel, None, fig["threads"])


def place_by_threads(fig):
    """One panel per measurement, speed against threads."""
    if fig.get("unit") == "seconds" or threads_number(fig.get("threads")) is None:
        return None
    return Point(fig.get("measurement"), None, fig["threads"])


def place_dravolt(fig):
    if fig.get("unit") != "MFLOPS":
        return None
    workers = fig.get("threads")
    if workers is None and (fig.get("measurement") or "").strip() == "None":
        workers = 0
    if not isinstance(workers, int):
        return None
    size = fig.get("size")
    panel = f"N = {size:g}" if isinstance(size, (int, float)) else fig.get("measurement")
    return Point(panel, None, workers)


CINDRAL_TYPES = ("Dble", "Sngl", "Int32")


def place_cindral(fig):
    if fig.get("unit") != "MB/S" or fig.get("size") is None:
        return None
    text = (fig.get("measurement") or "").strip()
    kind = next((t for t in CINDRAL_TYPES if text.endswith(t)), None)
    operation = text[: -len(kind)].strip() if kind else text
    return Point(operation, kind, float(fig["size"]))


def stride_words(measurement):
    text = (measurement or "").strip()
    if text == "RdAll":
        return 1
    m = re.fullmatch(r"Inc(\d+)", text)
    return int(m.group(1)) if m else None


def place_korrantis(fig):
    stride = stride_words(fig.get("measurement"))
    threads = threads_number(fig.get("threads"))
    if stride is None or threads is None:
        return None
    return Point(size_label(fig), threads, stride)


def place_mirevand(fig):
    threads = threads_number(fig.get("threads"))
    if threads is None or fig.get("unit") == "seconds":
        return None
    return Point(size_label(fig), threads, (fig.get("measurement") or "").strip())


def place_tessivar(fig):
    if fig.get("unit") != "MFLOPS" or fig.get("size") is None:
        return None
    ops = ops_per_word(fig.get("measurement"))
    panel = f"{ops} operations per word" if ops else fig.get("measurement")
    return Point(panel, None, float(fig["size"]))


def y_label(unit):
    return {
        "MFLOPS": "MFLOPS",
        "MB/S": "MB/S (1 MB = 10⁶ bytes)",
        "MWIPS": "MWIPS",
        "MOPS": "MOPS",
        "Dhrys/sec": "Dhrystones per second",
        "VAX MIPS": "VAX MIPS",
        "seconds": "seconds",
    }.get(unit, unit or "value")


class Layout:
    """How a program's figures are drawn."""

    def __init__(self, place, kind, x_label, line_name=None, x_log=None,
                 threads_axis=False, note=None, columns=3):
        self.place = place
        self.kind = kind                # "line" or "bars"
        self.x_label = x_label
        self.line_name = line_name      # what the markers tell apart
        self.x_log = x_log              # None, 2 or 10
        self.threads_axis = threads_axis
        self.note = note
        self.columns = columns


THREADS = "threads"

LAYOUTS = {
    "brasmoor": Layout(place_mflops_threads, "line", "threads", x_log=2, threads_axis=True),
    "velshade": Layout(place_mflops_threads, "line", "threads", x_log=2, threads_axis=True),
    "quennick": Layout(place_by_threads, "line", "threads", x_log=2, threads_axis=True),
    "ostrelle": Layout(place_by_threads, "line", "threads", x_log=2, threads_axis=True,
                       columns=2),
    "dravolt": Layout(place_dravolt, "line", "worker threads (None: main thread only)",
                      threads_axis=True),
    "cindral": Layout(place_cindral, "line", "KBytes Used (both arrays, 1 KB = 1000 bytes)",
                      line_name="element", x_log=10, columns=1),
    "korrantis": Layout(place_korrantis, "line", "stride (words of 4 bytes between reads)",
                        line_name=THREADS, x_log=2),
    "korrantis2": Layout(place_korrantis, "line", "stride (words of 4 bytes between reads)",
                         line_name=THREADS, x_log=2),
    "mirevand": Layout(place_mirevand, "bars", "test, bars by thread count",
                       line_name=THREADS, columns=1),
    "tessivar": Layout(place_tessivar, "line", "array size (4-byte words)", x_log=10),
}
GENERIC = Layout(place_by_threads, "line", "threads", x_log=2, threads_axis=True)


# ---------------------------------------------------------------------------
# Drawing


def ordered(values):
    """Numbers (threads, sizes) in numeric order, names in the order the
    program prints them; each value once."""
    out = []
    for v in values:
        if v not in out:
            out.append(v)
    if all(isinstance(v, (int, float)) for v in out):
        out.sort()
    return out


def line_order(points):
    return ordered(line for line, _ in points)


def x_order(points):
    return ordered(x for _, x in points)


def gather(layout, series):
    """Places every series' figures: afterwards a series' values are keyed
    by (panel, line, x), and the result is {panel: {"unit", "points":
    {(line, x): (panel, line, x)}}}, panels in the order first met."""
    panels = OrderedDict()
    for s in series:
        placed, samples = {}, {}
        for key, value in s.values.items():
            fig = s.figs[key]
            p = layout.place(fig)
            if p is None or p.panel is None:
                continue
            where = (p.panel, p.line, p.x)
            if where in placed:
                continue
            placed[where], samples[where] = value, s.samples.get(key, [value])
            entry = panels.setdefault(p.panel, {"units": [], "points": OrderedDict()})
            if fig.get("unit") and fig["unit"] not in entry["units"]:
                entry["units"].append(fig["unit"])
            entry["points"].setdefault((p.line, p.x), where)
        s.values, s.samples = placed, samples
    for entry in panels.values():
        entry["unit"] = " / ".join(entry["units"])
    return panels


def ordered_panels(panels):
    def key(name):
        m = re.match(r"[^\d]*?([\d.]+)", str(name))
        return (0, float(m.group(1))) if m else (1, 0)
    # Programs print their columns in a meaningful order: keep it, except
    # where the panels are numbered sizes (sort them numerically).
    names = list(panels)
    if all(re.match(r"^(N = )?[\d.]+", str(n)) for n in names):
        names.sort(key=key)
    return names


def ideal_values(series, entry, xs):
    """The one-thread figure times the threads, up to the CPUs the run had."""
    base = series.values.get(entry["points"].get((None, 1)))
    if base is None:
        return None
    cpus = [c for c in (cpu_count(r) for r in series.records) if c]
    cpus = min(cpus) if cpus else None
    return [base * (min(x, cpus) if cpus else x) if isinstance(x, int) and x >= 1
            else math.nan for x in xs]


def draw_panel(ax, layout, name, entry, series, cache_marks, number):
    lines = line_order(entry["points"])
    xs = x_order(entry["points"])
    numeric = all(isinstance(x, (int, float)) for x in xs)
    positions = xs if numeric else list(range(len(xs)))
    if layout.kind == "bars":
        draw_bars(ax, lines, xs, entry, series, number)
    else:
        for s in series:
            for li, line in enumerate(lines):
                ys = []
                for x in xs:
                    key = entry["points"].get((line, x))
                    ys.append(s.values.get(key, math.nan) if key else math.nan)
                if all(math.isnan(y) for y in ys):
                    continue
                marker = MARKERS[li % len(MARKERS)] if line is not None else "o"
                artist, = ax.plot(
                    positions, ys, color=s.colour, marker=marker, markersize=5.5,
                    linewidth=1.8, linestyle="--" if s.bad else "-",
                    markerfacecolor="white" if s.busy else s.colour,
                    markeredgecolor=s.colour)
                artist.set_gid(f"series-{s.index}-{li}-{number}")
            if layout.threads_axis and numeric:
                ideal = ideal_values(s, entry, xs)
                if ideal and sum(not math.isnan(v) for v in ideal) > 1:
                    ax.plot(positions, ideal, color=s.colour, linestyle=":",
                            linewidth=1.2, alpha=0.9)
        for label, size in cache_marks:
            ax.axvline(size, color="#555555", linewidth=1, linestyle=(0, (4, 2)))
            ax.annotate(label, xy=(size, 1.0), xycoords=("data", "axes fraction"),
                        xytext=(3, -3), textcoords="offset points", rotation=90,
                        va="top", ha="left", fontsize=8.5, color="#333333")
    if layout.x_log and numeric and layout.kind != "bars":
        ax.set_xscale("log", base=layout.x_log)
        ax.set_xticks(xs)
        ax.set_xticklabels([f"{x:,.0f}" if x >= 1000 and x == int(x) else f"{x:g}"
                            for x in xs], rotation=45 if len(xs) > 8 else 0)
        ax.minorticks_off()
    elif numeric and layout.kind != "bars":
        ax.set_xticks(xs)
        ax.set_xticklabels(["None" if (layout is LAYOUTS["dravolt"] and x == 0) else f"{x:g}"
                            for x in xs])
    if layout is LAYOUTS.get("korrantis") or layout is LAYOUTS.get("korrantis2"):
        ax.invert_xaxis()
    ax.set_title(str(name))
    ax.set_xlabel(layout.x_label)
    ax.set_ylabel(y_label(entry["unit"]))
    ax.set_ylim(bottom=0)
    ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(tick_text))
    return lines


def tick_text(value, _pos=None):
    """Axis numbers a reader takes in at a glance: 12,500, 35 M, 0.5."""
    if abs(value) >= 1e7:
        return f"{value / 1e6:,.0f} M"
    if abs(value) >= 10:
        return f"{value:,.0f}"
    return f"{value:g}"


def draw_bars(ax, lines, xs, entry, series, number):
    """Groups of bars, one group per test; within a group one cluster per
    thread count, one bar per series."""
    n = len(lines) * len(series)
    width = 0.8 / max(n, 1)
    ticks, labels = [], []
    for gi, x in enumerate(xs):
        for li, line in enumerate(lines):
            for si, s in enumerate(series):
                pos = gi - 0.4 + width * (li * len(series) + si + 0.5)
                key = entry["points"].get((line, x))
                value = s.values.get(key) if key else None
                if value is None:
                    continue        # a missing figure is a gap
                bar = ax.bar(pos, value, width * 0.92, color=s.colour if not s.busy else "white",
                             edgecolor=s.colour, linewidth=1.2,
                             hatch="//" if s.bad else None,
                             linestyle="--" if s.bad else "-")
                bar.patches[0].set_gid(f"series-{s.index}-{li}-{gi}-{number}")
            centre = gi - 0.4 + width * (li * len(series) + len(series) / 2)
            ticks.append(centre)
            labels.append(f"{line}T" if isinstance(line, int) else str(line))
    ax.set_xticks(ticks)
    ax.set_xticklabels(labels, fontsize=8)
    for gi, x in enumerate(xs):
        ax.annotate(str(x), xy=(gi, 0), xycoords=("data", "axes fraction"),
                    xytext=(0, -26), textcoords="offset points", ha="center",
                    va="top", fontsize=10, fontweight="bold")
    ax.set_xlim(-0.5, len(xs) - 0.5)
    ax.set_ylim(bottom=0)
    ax.xaxis.labelpad = 22


def svg_text(fig, prefix, keep=None):
    buf = io.StringIO()
    fig.savefig(buf, format="svg", metadata={"Date": None}, bbox_inches="tight")
    text = buf.getvalue()
    # Coordinates to a tenth of a point: the same drawing in half the bytes.
    text = re.sub(r'\b(d|x|y|x1|x2|y1|y2|points|transform|viewBox)="([^"]*)"',
                  lambda m: f'{m.group(1)}="' + re.sub(r"(\.\d)\d+", r"\1", m.group(2)) + '"',
                  text)
    text = re.sub(r"<metadata>.*?</metadata>\s*", "", text, flags=re.S)
    text = re.sub(r"\n\s+", "\n", text)
    if keep is not None:
        keep.append(text)
    text = text[text.index("<svg"):]
    # Several SVGs share one page: give each its own ids.
    text = re.sub(r'\bid="([^"]+)"', lambda m: f'id="{prefix}-{m.group(1)}"', text)
    text = re.sub(r'href="#([^"]+)"', lambda m: f'href="#{prefix}-{m.group(1)}"', text)
    text = re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#{prefix}-{m.group(1)})", text)
    # Scale to the page width, keeping the drawn proportions.
    text = re.sub(r'<svg([^>]*?) width="[^"]+" height="[^"]+"',
                  r'<svg\1 class="chart" role="img"', text, count=1)
    return text


def chart(program, layout, panels, series, totals, chart_no, keep=None):
    names = ordered_panels(panels)
    cols = min(layout.columns, len(names))
    rows = math.ceil(len(names) / cols)
    width = 11.0
    height = (3.2 if layout.kind == "bars" else 4.2 if cols == 1 else 3.4) * rows
    fig = Figure(figsize=(width, height))
    axes = fig.subplots(rows, cols, squeeze=False)
    all_lines = []
    caches = []
    if program == "cindral":
        seen = set()
        for s in series:
            for label, size in cache_sizes(s.records[-1]):
                if (label, size) not in seen:
                    seen.add((label, size))
                    caches.append((label, size / 1000.0))  # KBytes Used unit
    for i, name in enumerate(names):
        ax = axes[i // cols][i % cols]
        lines = draw_panel(ax, layout, name, panels[name], series, caches, i)
        all_lines += [line for line in lines if line not in all_lines]
    for j in range(len(names), rows * cols):
        axes[j // cols][j % cols].set_visible(False)

    handles = []
    for s in series:
        handles.append(Line2D([], [], color=s.colour, linewidth=2,
                              linestyle="--" if s.bad else "-", marker="o",
                              markerfacecolor="white" if s.busy else s.colour,
                              label=s.label(totals[id(s)])))
    extra = []
    if layout.line_name and any(line is not None for line in all_lines) and layout.kind != "bars":
        for li, line in enumerate(all_lines):
            text = (f"{line} thread{'s' if line != 1 else ''}" if layout.line_name == THREADS
                    else str(line))
            extra.append(Line2D([], [], color="#444444", linestyle="none",
                                marker=MARKERS[li % len(MARKERS)], label=text))
    if layout.threads_axis:
        extra.append(Line2D([], [], color="#444444", linestyle=":",
                            label="ideal: 1-thread figure × threads (up to the CPUs)"))
    fig.tight_layout(h_pad=1.5)
    # The legend hangs below the panels; the tight bounding box of the
    # saved figure takes it in, so it never covers a panel.
    fig.legend(handles=handles, loc="upper left", frameon=False,
               bbox_to_anchor=(0.01, 0.0))
    if extra:
        fig.legend(handles=extra, loc="upper left", frameon=False,
                   ncol=min(len(extra), 5),
                   bbox_to_anchor=(0.01, -0.24 * len(handles) / height - 0.02))
    return svg_text(fig, f"c{chart_no}", keep)


# ---------------------------------------------------------------------------
# Tables


def fmt(value):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    if abs(value) >= 100:
        return f"{value:,.0f}"
    return f"{value:.3g}"


def esc(text):
    return html.escape("" if text is None else str(text))


def swatch(s):
    style = "dashed" if s.bad else "solid"
    busy = ' <span class="busy">BUSY</span>' if s.busy else ""
    return (f'<span class="sw" style="border-top: 3px {style} {s.colour}"></span>{busy} ')


def ratio_table(layout, panels, series):
    """Per panel and line: the geometric mean of each series' ratio to the
    first, over the points both have, with the range."""
    ref = series[0]
    head = "".join(f"<th>{swatch(s)}{esc(s.machine)}<br>{esc(s.build)}"
                   f"{'<br><b>' + esc(s.verdict) + '</b>' if s.bad else ''}</th>"
                   for s in series[1:])
    rows = []
    for name in ordered_panels(panels):
        entry = panels[name]
        lines = line_order(entry["points"])
        for line in lines:
            keys = [k for (ln, _), k in entry["points"].items() if ln == line]
            cells = []
            for s in series[1:]:
                ratios = [s.values[k] / ref.values[k] for k in keys
                          if k in s.values and k in ref.values and ref.values[k] > 0
                          and s.values[k] > 0]
                if not ratios:
                    cells.append("<td>no common figures</td>")
                    continue
                gm = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
                spread = (f" ({min(ratios):.2f}–{max(ratios):.2f}, {len(ratios)} figures)"
                          if len(ratios) > 1 else "")
                cells.append(f"<td><b>{gm:.2f}</b>{spread}</td>")
            what = esc(name) + (f" · {esc(line)}{'T' if layout.line_name == THREADS else ''}"
                                if line is not None else "")
            rows.append(f"<tr><th>{what}</th>{''.join(cells)}</tr>")
    return (f'<p class="cap">Ratio of each series to {esc(ref.machine)} · {esc(ref.build)}'
            f" (geometric mean over the figures both have; lowest–highest ratio)</p>"
            f'<table class="ratio">'
            f"<tr><th></th>{head}</tr>{''.join(rows)}</table>")


def figures_table(layout, panels, series):
    ref = series[0]
    head = "".join(f"<th>{swatch(s)}{esc(s.machine)} · {esc(s.build)}</th>" for s in series)
    if len(series) > 1:
        head += "".join(f"<th>ratio {i + 2}/1</th>" for i in range(len(series) - 1))
    rows = []
    for name in ordered_panels(panels):
        entry = panels[name]
        for line, x in ((ln, x) for ln in line_order(entry["points"])
                        for x in x_order(entry["points"])):
            key = entry["points"].get((line, x))
            if key is None:
                continue
            if layout is LAYOUTS.get("dravolt") and x == 0:
                xs = "None"
            else:
                xs = f"{x:g}" if isinstance(x, float) else str(x)
            what = f"{name}" + (f" · {line}{'T' if layout.line_name == THREADS else ''}"
                                if line is not None else "") + f" · {xs}"
            cells = []
            for s in series:
                v = s.values.get(key)
                samples = getattr(s, "samples", {}).get(key, [])
                rng = (f' <span class="rng">({fmt(min(samples))}–{fmt(max(samples))})</span>'
                       if len(samples) > 1 else "")
                cells.append(f"<td>{fmt(v)}{rng}</td>")
            for s in series[1:]:
                a, b = s.values.get(key), ref.values.get(key)
                cells.append(f"<td>{a / b:.2f}</td>" if a is not None and b else "<td></td>")
            rows.append(f"<tr><th>{esc(what)}</th>{''.join(cells)}</tr>")
    return (f'<details><summary>All figures ({entry_unit_text(panels)})</summary>'
            f'<table class="figs"><tr><th></th>{head}</tr>{"".join(rows)}</table></details>')


def entry_unit_text(panels):
    units = []
    for entry in panels.values():
        if entry["unit"] not in units:
            units.append(entry["unit"])
    return ", ".join(u for u in units if u)


def records_table(records, series):
    used = {}
    for s in series:
        if s.mode == "latest":
            used[record_id(s.records[-1])] = "drawn"
        else:
            for r in s.records:
                used[record_id(r)] = "in the median" if s.mode == "median" else "drawn on its own"
    rows = []
    for rec in records:
        verdict = rec.get("verdict") or ""
        extra = []
        if rec.get("interrupted"):
            extra.append("interrupted")
        if rec.get("emulated"):
            extra.append("emulated")
        busy = busy_text(rec)
        load = load_average(rec)
        state = (f'<span class="busy">BUSY: {esc(busy)}</span>' if busy else
                 (f"load {load:g}" + (f" on {cpu_count(rec)} CPUs" if cpu_count(rec) else "")
                  if load is not None else "not recorded"))
        note = rec.get("note") or ""
        if " | " in note:
            note = note.rsplit(" | ", 1)[0]
        colour = next((s.colour for s in series if rec in s.records), "#999")
        rows.append(
            f'<tr><td><span class="dot" style="background:{colour}"></span>'
            f"{esc(os.path.basename(str(rec.get('file'))))} #{esc(rec.get('record'))}</td>"
            f"<td>{esc(rec.get('build'))}</td><td>{esc(rec.get('machine'))}</td>"
            f"<td>{esc((rec.get('start') or '').replace('T', ' '))}</td>"
            f'<td class="v-{esc(verdict.lower())}">{esc(verdict)}'
            f"{' (' + esc(', '.join(extra)) + ')' if extra else ''}</td>"
            f"<td>{state}</td><td>{esc(used.get(record_id(rec), 'not drawn (older)'))}</td>"
            f"<td class=\"note\">{esc(note[:120])}</td></tr>")
    return ('<table class="records"><tr><th>record</th><th>build</th><th>machine</th>'
            "<th>start</th><th>verdict</th><th>machine state</th><th>chart</th>"
            f"<th>note</th></tr>{''.join(rows)}</table>")


# ---------------------------------------------------------------------------
# The page

STYLE = """
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 1.5em auto; max-width: 1150px;
       color: #222; padding: 0 1em; }
h1 { font-size: 1.6em; } h2 { margin-top: 2em; border-bottom: 2px solid #ccc; }
svg.chart { width: 100%; height: auto; display: block; margin: 0.5em 0; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.85em; }
td, th { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
table.figs td, table.ratio td { text-align: right; }
.cap { font-weight: bold; margin: 1em 0 0.2em 0; }
.v-ok { color: #117733; font-weight: bold; }
.v-errors, .v-incomplete { color: #fff; background: #882255; font-weight: bold; }
.busy { color: #882255; font-weight: bold; }
.sw { display: inline-block; width: 2.2em; height: 0; margin-right: 0.4em; vertical-align: middle; }
.dot { display: inline-block; width: 0.8em; height: 0.8em; border-radius: 50%; margin-right: 0.4em; }
.rng { color: #666; font-size: 0.9em; }
.note { color: #555; max-width: 30em; }
.key { background: #f4f4f4; padding: 0.6em 1em; border-left: 4px solid #999; }
details { margin: 0.5em 0 1em 0; } summary { cursor: pointer; }
"""


def program_of(obj):
    return obj.get("program") or "unknown"


def make_page(doc, mode="latest", sources=(), svg_files=None):
    """The page's HTML text.  svg_files, a dict, receives each program's
    chart as a stand-alone SVG document."""
    records = doc.get("records") or []
    figures = doc.get("figures") or []
    programs = []
    for obj in records + figures:
        p = program_of(obj)
        if p not in programs:
            programs.append(p)
    programs.sort(key=lambda p: (PROGRAM_ORDER.index(p) if p in PROGRAM_ORDER
                                 else len(PROGRAM_ORDER), p))

    machine_keys = [r.get("machine_key") for r in records]
    colours = Colours(machine_keys)
    body, toc = [], []
    chart_no = 0
    for program in programs:
        recs = [r for r in records if program_of(r) == program]
        figs = [f for f in figures if program_of(f) == program]
        # A figure whose record is missing from the records list still
        # counts: give it a record made from its own fields.
        known = {record_id(r) for r in recs}
        for f in figs:
            if record_id(f) not in known:
                known.add(record_id(f))
                recs.append({k: f.get(k) for k in ("file", "record", "program", "build", "start",
                                                   "end", "machine_key", "machine", "verdict",
                                                   "emulated")})
        series, totals = build_series(recs, figs, mode)
        colours.assign(series)
        for i, s in enumerate(series):
            s.index = i
        layout = LAYOUTS.get(program, GENERIC)
        panels = gather(layout, series)
        anchor = re.sub(r"[^a-z0-9]+", "-", program.lower())
        toc.append(f'<li><a href="#{anchor}">{esc(program)}</a> ({len(recs)} record'
                   f"{'s' if len(recs) != 1 else ''})</li>")
        part = [f'<section id="{anchor}" data-program="{esc(program)}">',
                f"<h2>{esc(PROGRAM_TITLES.get(program, program))}</h2>"]
        bad = [r for r in recs if r.get("verdict") != GOOD]
        if bad:
            part.append(f'<p class="busy">{len(bad)} of {len(recs)} records did not pass: '
                        + ", ".join(f"{esc(os.path.basename(str(r.get('file'))))} "
                                    f"#{esc(r.get('record'))} {esc(r.get('verdict'))}"
                                    for r in bad)
                        + " (drawn dashed).</p>")
        if panels and series:
            chart_no += 1
            part.append(f'<figure class="chart-{esc(program)}">')
            keep = []
            part.append(chart(program, layout, panels, series, totals, chart_no, keep))
            if svg_files is not None:
                svg_files[program] = keep[0]
            part.append("</figure>")
            if len(series) > 1:
                part.append(ratio_table(layout, panels, series))
            part.append(figures_table(layout, panels, series))
        else:
            part.append("<p>No figures in these records.</p>")
        part.append(records_table(recs, series))
        part.append("</section>")
        body.append("\n".join(part))

    srcs = ", ".join(esc(s) for s in sources) if sources else "benchlog JSON"
    how = ("the median of each machine and build's good records" if mode == "median"
           else "the latest record of each machine and build")
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Benchmark results</title>
<style>{STYLE}</style>
</head>
<body>
<h1>Benchmark results</h1>
<p>From {srcs}: {len(records)} record{'s' if len(records) != 1 else ''}, {len(figures)} figure{'s' if len(figures) != 1 else ''}.</p>
<div class="key">
<p>Each line is one machine and build, drawn from {how} (the legend says which);
a machine keeps its colour on the whole page.
Dashed: a record with ERRORS or INCOMPLETE (cut short), never mixed with good ones.
Hollow markers: the load average before the run was above the machine's CPU count (BUSY).
Dotted: ideal scaling, the one-thread figure times the threads, up to the CPUs the run had.
A figure missing from a record is a gap, never drawn.</p>
<p>Units: MFLOPS and MOPS are millions of floating-point and other operations per second,
MWIPS millions of Whetstone instructions per second, VAX MIPS Dhrystones per second / 1757;
MB/S millions of bytes per second (1 MB = 1,000,000 bytes); sizes in KB are thousands of bytes.</p>
</div>
<ul>{''.join(toc)}</ul>
{''.join(body) if body else '<p>No records found.</p>'}
</body>
</html>
"""


def main(argv=None):
    ap = argparse.ArgumentParser(description="One HTML page with charts from results logs.")
    ap.add_argument("paths", nargs="*", metavar="LOG|DIR")
    ap.add_argument("-o", "--output", required=True, metavar="FILE")
    ap.add_argument("--json", metavar="FILE", help="read benchlog JSON instead of running benchlog")
    ap.add_argument("--benchlog", metavar="PATH", help="the benchlog binary")
    ap.add_argument("--svg-dir", metavar="DIR",
                    help="also write each chart as DIR/report-PROGRAM.svg")
    ap.add_argument("--program", action="append", metavar="NAME",
                    help="only this program's records (may be given again)")
    ap.add_argument("--build", action="append", metavar="LABEL",
                    help="only the records of this build label (may be given again)")
    ap.add_argument("--median", action="store_true",
                    help="draw the median of each machine and build's good records "
                         "instead of the latest record")
    args = ap.parse_args(argv)
    if args.json:
        with open(args.json, encoding="utf-8") as f:
            doc = json.load(f)
        sources = [args.json]
    else:
        if not args.paths:
            ap.error("give logs or folders, or --json FILE")
        doc = run_benchlog(find_benchlog(args.benchlog), args.paths)
        sources = args.paths
    for key, wanted in (("program", args.program), ("build", args.build)):
        if wanted:
            for part in ("records", "figures"):
                doc[part] = [o for o in doc.get(part) or [] if o.get(key) in wanted]
    svg_files = {} if args.svg_dir else None
    page = make_page(doc, "median" if args.median else "latest", sources, svg_files)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(page)
    for program, text in (svg_files or {}).items():
        os.makedirs(args.svg_dir, exist_ok=True)
        with open(os.path.join(args.svg_dir, f"report-{program}.svg"), "w",
                  encoding="utf-8") as f:
            f.write(text)
    print(f"report.py: wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
