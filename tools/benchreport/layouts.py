"""How each program's figures are placed: panel, line within the panel,
and position on the x axis, read from benchlog's figure fields."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Callable, Optional, Union

from .records import Figure

X = Union[int, float, str]


@dataclass(frozen=True)
class Point:
    """Where one figure goes."""
    panel: str
    line: Any
    x: X


def _number(value: Any) -> Optional[float]:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    return float(value)


def _threads(fig: Figure) -> Optional[int]:
    value = fig.get("threads")
    return value if isinstance(value, int) and not isinstance(value, bool) else None


def size_label(fig: Figure) -> Optional[str]:
    size, unit = fig.get("size"), fig.get("size_unit")
    if _number(size) is None:
        return None
    text = f"{size:g}" if isinstance(size, float) else str(size)
    if unit == "N":
        return f"N = {text}"
    return f"{text} {unit}" if unit else text


def _ops_panel(fig: Figure) -> str:
    ops = fig.get("ops")
    if isinstance(ops, int):
        return f"{ops} operations per word"
    return str(fig.get("measurement") or "")


def place_mflops_threads(fig: Figure) -> Optional[Point]:
    """brasmoor, velshade: a panel per operations per word and data size,
    speed against threads."""
    threads = _threads(fig)
    if fig.get("unit") != "MFLOPS" or threads is None:
        return None
    size = size_label(fig)
    panel = _ops_panel(fig) + (f", {size}" if size else "")
    return Point(panel, None, threads)


def place_by_threads(fig: Figure) -> Optional[Point]:
    """A panel per measured loop (or measurement), speed against threads."""
    threads = _threads(fig)
    if fig.get("unit") == "seconds" or threads is None:
        return None
    return Point(str(fig.get("loop") or fig.get("measurement") or ""), None, threads)


def place_dravolt(fig: Figure) -> Optional[Point]:
    """A panel per order N, speed against the worker count (0: None)."""
    if fig.get("unit") != "MFLOPS":
        return None
    workers = fig.get("workers")
    if not isinstance(workers, int) or isinstance(workers, bool):
        workers = _threads(fig)
    if workers is None:
        return None
    return Point(size_label(fig) or str(fig.get("measurement") or ""), None, workers)


def place_cindral(fig: Figure) -> Optional[Point]:
    """A panel per loop, a line per data type, speed against size."""
    size = _number(fig.get("size"))
    if fig.get("unit") != "MB/S" or size is None:
        return None
    loop = fig.get("loop") or fig.get("measurement")
    return Point(str(loop or ""), fig.get("data_type"), size)


def place_korrantis(fig: Figure) -> Optional[Point]:
    """A panel per data size, a line per thread count, speed against stride."""
    stride, threads = fig.get("stride"), _threads(fig)
    if not isinstance(stride, int) or isinstance(stride, bool) or threads is None:
        return None
    return Point(size_label(fig) or "", threads, stride)


def place_mirevand(fig: Figure) -> Optional[Point]:
    """A panel per data size, bars per read kind and thread count."""
    threads = _threads(fig)
    if threads is None or fig.get("unit") == "seconds":
        return None
    kind = fig.get("loop") or fig.get("measurement")
    return Point(size_label(fig) or "", threads, str(kind or ""))


def place_tessivar(fig: Figure) -> Optional[Point]:
    """A panel per operations per word, speed against array size."""
    size = _number(fig.get("size"))
    if fig.get("unit") != "MFLOPS" or size is None:
        return None
    return Point(_ops_panel(fig), None, size)


THREADS = "threads"


@dataclass(frozen=True)
class Layout:
    """How a program's figures are drawn."""
    title: str
    place: Callable[[Figure], Optional[Point]]
    x_label: str
    kind: str = "line"                  # "line" or "bars"
    line_name: Optional[str] = None     # what the markers tell apart
    x_log: Optional[int] = None         # None, 2 or 10
    threads_axis: bool = False          # the x axis counts threads: draw ideal scaling
    invert_x: bool = False              # korrantis: longest stride first
    x_names: tuple[tuple[Any, str], ...] = ()   # x values shown by name (dravolt's 0: None)
    cache_marks: bool = False           # mark the caches' sizes on the x axis
    cache_unit: float = 1000.0          # bytes per x unit for those marks
    columns: int = 3                    # panels side by side on a wide page
    sort_panels: bool = False           # panels are numbered sizes: sort them

    def x_text(self, x: X) -> str:
        for value, name in self.x_names:
            if x == value:
                return name
        if isinstance(x, float):
            return f"{x:,.0f}" if x >= 1000 and x == int(x) else f"{x:g}"
        return f"{x:,}" if isinstance(x, int) and x >= 1000 else str(x)

    def line_text(self, line: Any) -> str:
        if self.line_name == THREADS and isinstance(line, int):
            return f"{line} thread{'s' if line != 1 else ''}"
        return str(line)


_STRIDE = "stride (words of 4 bytes between reads)"

LAYOUTS: dict[str, Layout] = {
    "brasmoor": Layout("brasmoor: threaded add-and-multiply MFLOPS", place_mflops_threads,
                       "threads", x_log=2, threads_axis=True),
    "velshade": Layout("velshade: add-and-multiply MFLOPS with four-lane vectors",
                       place_mflops_threads, "threads", x_log=2, threads_axis=True),
    "quennick": Layout("quennick: threaded Whetstone", place_by_threads, "threads", x_log=2,
                       threads_axis=True),
    "ostrelle": Layout("ostrelle: threaded Dhrystone", place_by_threads, "threads", x_log=2,
                       threads_axis=True, columns=2),
    "dravolt": Layout("dravolt: threaded single-precision Linpack", place_dravolt,
                      "worker threads (None: main thread only)", threads_axis=True,
                      x_names=((0, "None"),), sort_panels=True),
    "cindral": Layout("cindral: memory reading speed", place_cindral,
                      "KBytes Used (both arrays, 1 KB = 1000 bytes)", line_name="element",
                      x_log=10, cache_marks=True, columns=1),
    "korrantis": Layout("korrantis: threaded bus reading speed", place_korrantis, _STRIDE,
                        line_name=THREADS, x_log=2, invert_x=True, sort_panels=True),
    "korrantis2": Layout("korrantis2: bus reading speed, staggered starting addresses",
                         place_korrantis, _STRIDE, line_name=THREADS, x_log=2, invert_x=True,
                         sort_panels=True),
    "mirevand": Layout("mirevand: serial and random memory access", place_mirevand,
                       "test, bars by thread count", kind="bars", line_name=THREADS,
                       columns=1, sort_panels=True),
    "tessivar": Layout("tessivar: OpenMP MFLOPS", place_tessivar, "array size (4-byte words)",
                       x_log=10),
}
GENERIC = Layout("", place_by_threads, "threads", x_log=2, threads_axis=True)

PROGRAM_ORDER = list(LAYOUTS)


def layout_of(program: str) -> Layout:
    return LAYOUTS.get(program, GENERIC)


def program_rank(program: str) -> tuple[int, str]:
    return (PROGRAM_ORDER.index(program) if program in PROGRAM_ORDER else len(PROGRAM_ORDER),
            program)


@dataclass
class Panel:
    """One panel: its unit(s) and its points, (line, x) -> where."""
    name: str
    units: list[str] = field(default_factory=list)
    points: dict[tuple[Any, X], tuple[str, Any, X]] = field(default_factory=dict)
    sort_key: Any = None

    @property
    def unit(self) -> str:
        return " / ".join(self.units)

    def lines(self) -> list[Any]:
        return ordered(line for line, _ in self.points)

    def xs(self) -> list[X]:
        return ordered(x for _, x in self.points)


def ordered(values: Any) -> list:
    """Numbers (threads, sizes) in numeric order, names in the order the
    program prints them; each value once."""
    out: list = []
    for v in values:
        if v not in out:
            out.append(v)
    if out and all(isinstance(v, (int, float)) for v in out):
        out.sort()
    elif out and all(v is None or isinstance(v, (int, float)) for v in out):
        out.sort(key=lambda v: (v is not None, v or 0))
    return out


def gather(layout: Layout, series: list) -> dict[str, Panel]:
    """Places every series' figures: afterwards a series' values are keyed
    by (panel, line, x); panels in the order first met (numbered sizes in
    numeric order)."""
    panels: dict[str, Panel] = {}
    for s in series:
        placed: dict = {}
        samples: dict = {}
        spreads: dict = {}
        texts: dict = {}
        history: dict = {date: {} for date in s.history}
        where_of: dict = {}
        for key, fig in s.figs.items():
            p = layout.place(fig)
            if p is None:
                continue
            where = (p.panel, p.line, p.x)
            where_of[key] = where
            if where in placed:
                continue
            placed[where] = s.values[key]
            samples[where] = s.samples.get(key, [s.values[key]])
            if key in getattr(s, "spreads", {}):
                spreads[where] = s.spreads[key]
            if key in getattr(s, "texts", {}):
                texts[where] = s.texts[key]
            panel = panels.get(p.panel)
            if panel is None:
                panel = panels[p.panel] = Panel(p.panel, sort_key=_size_of(fig))
            unit = fig.get("unit")
            if unit and unit not in panel.units:
                panel.units.append(unit)
            panel.points.setdefault((p.line, p.x), where)
        for date, values in s.history.items():
            for key, value in values.items():
                at = where_of.get(key)
                if at is not None and at not in history[date]:
                    history[date][at] = value
        s.values, s.samples, s.history, s.spreads = placed, samples, history, spreads
        if hasattr(s, "texts"):
            s.texts = texts
    if layout.sort_panels and all(p.sort_key is not None for p in panels.values()):
        return dict(sorted(panels.items(), key=lambda item: item[1].sort_key))
    return panels


def _size_of(fig: Figure) -> Optional[float]:
    return _number(fig.get("size"))
