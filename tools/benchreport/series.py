"""Records grouped into series, keeping only what the page draws.

A series is one program's records of one machine, build, emulated or not,
host and CPU count (the last two where the records carry them).  Of each
series the collector keeps the latest record with its figures, and for the
history chart the figures of the latest record of each run date; every
other record is only counted (and, up to a bound, listed in the table).
In median mode it keeps the series' passing records (not their figures:
the medians are benchlog's, drawn.apply puts them in) and each record that
does not pass with its figures.
"""

from __future__ import annotations

import datetime
import math
from array import array
from dataclasses import dataclass, field
from typing import Any, Iterable, Optional, Union

from .records import (GOOD, Figure, Record, figure_key, figure_text, figure_value, json_count,
                      passes, plural, series_ident)
from .source import InputError, Line, SeriesLine

# Records listed by name in a program's table beyond the drawn ones; the
# rest are counted.
LIST_LIMIT = 200
# Points of a history chart: a series of more run dates is drawn from the
# latest record of each week, else of each month, else of each year, so
# that the page and its drawing stay small whatever the history's length.
HISTORY_POINTS = 366


def _week(date: str) -> str:
    try:
        year, week, _ = datetime.date.fromisoformat(date).isocalendar()
    except ValueError:
        return date
    return f"{year}-W{week:02}"


# The periods a long history is drawn by, finest first: what names a
# date's period.
PERIODS = (("week", _week), ("month", lambda d: d[:7]), ("year", lambda d: d[:4]))


def bounded_history(history: dict[str, Any],
                    points: int = HISTORY_POINTS) -> tuple[dict[str, Any], str]:
    """The history (by date, in date order) with at most `points` dates:
    itself, or the latest date of each week, month or year, the finest
    that is few enough; and what each point stands for."""
    if len(history) <= points:
        return history, "date"
    for name, period in PERIODS:
        latest: dict[str, str] = {}
        for date in history:
            latest[period(date)] = date
        if len(latest) <= points or name == "year":
            return {d: history[d] for d in latest.values()}, name
    raise AssertionError("unreachable")


@dataclass(frozen=True)
class SeriesKey:
    program: str
    machine_key: str
    build: str
    emulated: bool
    host: Optional[str]
    cpus: Optional[str]

    @classmethod
    def of(cls, rec: Record) -> "SeriesKey":
        return cls(*rec.series)


@dataclass
class DateValues:
    """The figures of the latest record of one run date."""
    start: str
    order: int
    values: array            # by the series' figure index; NaN where missing


def _keep_text(texts: dict[Any, dict[float, str]], key: Any, value: float, fig: Figure) -> None:
    text = figure_text(fig)
    if text is not None:
        texts.setdefault(key, {})[value] = text


@dataclass
class Series:
    """What one line of a chart stands for: one series, drawn from its
    latest record, from benchlog's median of its good records, or (in
    median mode) one bad record on its own."""

    key: SeriesKey
    records: list[Record]              # the records behind it, oldest first
    mode: str = "latest"               # "latest", "median" or "single"
    total: int = 1                     # records of the series in the input
    first_start: str = ""
    values: dict[Any, float] = field(default_factory=dict)   # figure key -> value
    samples: dict[Any, list[float]] = field(default_factory=dict)
    figs: dict[Any, Figure] = field(default_factory=dict)    # figure key -> a figure
    # benchlog's text of each value among values and samples: key -> value -> text
    texts: dict[Any, dict[float, str]] = field(default_factory=dict)
    history: dict[str, dict[Any, float]] = field(default_factory=dict)  # date -> key -> value
    run_dates: int = 0                 # run dates of the series (history may hold fewer)
    first_date: str = ""
    history_step: str = "date"         # each point of history: the latest of its date, week...
    colour: str = "#999999"
    index: int = 0
    # Drawn from a set of rounds (stats.apply): the set, and per figure
    # benchlog's median, range and spread (stats.SetFigure).
    round_set: Any = None
    spreads: dict[Any, Any] = field(default_factory=dict)

    @property
    def latest(self) -> Record:
        return self.records[-1]

    @property
    def machine(self) -> str:
        return self.latest.machine

    @property
    def build(self) -> str:
        return self.key.build

    @property
    def verdict(self) -> str:
        return GOOD if self.mode == "median" else self.latest.verdict_text

    @property
    def bad(self) -> bool:
        return self.mode != "median" and not self.latest.passed

    @property
    def unverified(self) -> bool:
        return self.mode != "median" and self.latest.unverified

    @property
    def interrupted(self) -> bool:
        return any(r.interrupted for r in self.records)

    @property
    def emulated(self) -> bool:
        return self.key.emulated

    @property
    def busy(self) -> list[str]:
        return [b for b in (r.busy_text() for r in self.records) if b]

    def text(self, key: Any, value: Optional[float]) -> str:
        """A value of the figure `key` as benchlog shows it: benchlog's text
        of that value (a record's figure, a median, a range's end); the
        report rounds no number itself, so a value without benchlog's text
        shows none."""
        if value is None:
            return ""
        return self.texts.get(key, {}).get(value, "")

    def identity(self) -> list[str]:
        """What tells this series from the others: machine, build, native or
        emulated, and the host and CPU count where the records carry them."""
        parts = [self.machine, self.build, "emulated" if self.emulated else "native"]
        if self.key.host:
            parts.append(f"host {self.key.host}")
        if self.key.cpus is not None:
            parts.append(f"run on {self.key.cpus} CPU{'' if self.key.cpus == '1' else 's'}")
        return parts

    def how(self) -> str:
        if self.round_set is not None:
            n = self.round_set.rounds
            return (f"median of {plural(n, 'round')} of set {self.round_set.id}, "
                    f"{self.latest.when}")
        if self.mode == "median":
            n = len(self.records)
            return f"median of {n} records" if n > 1 else "1 record"
        when = self.latest.when
        if self.mode == "latest" and self.total > 1:
            return f"latest of {self.total:,} records, {when}"
        return f"record of {when}" if when else "1 record"

    def label(self) -> str:
        parts = [" · ".join(self.identity()), self.how()]
        if self.mode != "median" and (self.bad or self.unverified):
            cut = " (interrupted)" if self.interrupted else ""
            parts.append(f"{self.verdict}{cut}")
        if self.busy:
            parts.append("BUSY " + self.busy[-1])
        return ", ".join(parts)


class _Pending:
    """A series' latest record (and the latest of the date being read),
    figures kept as unparsed text until they are needed."""
    __slots__ = ("start", "order", "record", "line")

    def __init__(self, start: str, order: int, record: dict, line: Line):
        self.start, self.order, self.record, self.line = start, order, record, line


class _SeriesState:
    def __init__(self, key: SeriesKey):
        self.key = key
        self.count = 0
        self.first_start: Optional[str] = None
        self.latest: Optional[_Pending] = None
        self.dated: Optional[_Pending] = None      # latest record of its date, not yet folded
        self.index: dict[Any, int] = {}            # figure key -> slot in the date arrays
        self.keys: list[Any] = []
        self.dates: dict[str, DateValues] = {}
        # Median mode: the good records (benchlog gives their medians), and
        # the bad records with their figures.
        self.good: list[Record] = []
        self.bad: list[tuple[Record, list[Figure]]] = []

    def fold_date(self, pending: _Pending) -> None:
        date = pending.start[:10]
        held = self.dates.get(date)
        if held and (held.start, held.order) > (pending.start, pending.order):
            return
        values = array("d", [math.nan]) * len(self.keys)
        for fig in pending.line.figures():
            value = figure_value(fig)
            if value is None:
                continue
            k = figure_key(fig)
            slot = self.index.get(k)
            if slot is None:
                slot = self.index[k] = len(self.keys)
                self.keys.append(k)
                values.append(math.nan)
            if math.isnan(values[slot]):
                values[slot] = value
        self.dates[date] = DateValues(pending.start, pending.order, values)


@dataclass
class Program:
    """One program's part of the input."""
    name: str
    series: list[Series]
    records: int                        # records of the program in the input
    listed: list[Record]                # the records named in the table
    not_passed: int                     # records whose verdict is not a pass
    bad_listed: list[Record]            # the first of those, by name


class Collector:
    """Reads records one at a time; keeps per series what is drawn."""

    def __init__(self, mode: str = "latest", programs: Optional[Iterable[str]] = None,
                 builds: Optional[Iterable[str]] = None, list_limit: int = LIST_LIMIT):
        self.mode = mode
        self.programs = set(programs) if programs else None
        self.builds = set(builds) if builds else None
        self.list_limit = list_limit
        self.states: dict[tuple, _SeriesState] = {}
        self.order = 0
        self.records = 0
        self.per_program: dict[str, dict[str, Any]] = {}
        self.machine_keys: list[str] = []
        self.seen_machines: set[str] = set()
        self.suites: dict[str, int] = {}       # suite version of the runs -> records

    def _wanted(self, obj: dict) -> tuple[Optional[str], str]:
        """The program and build of a record or series, program None when
        the options leave them out."""
        program = str(obj.get("program") or "unknown")
        build = str(obj.get("build") or "")
        if self.programs is not None and program not in self.programs:
            return None, build
        if self.builds is not None and build not in self.builds:
            return None, build
        return program, build

    def _program(self, program: str) -> dict[str, Any]:
        prog = self.per_program.get(program)
        if prog is None:
            prog = self.per_program[program] = {"records": 0, "listed": [], "not_passed": 0,
                                                "bad": []}
        return prog

    def add(self, line: "Line | SeriesLine") -> None:
        if isinstance(line, SeriesLine):
            self._add_series_line(line)
            return
        obj = line.record
        program, build = self._wanted(obj)
        if program is None:
            return
        # Most records of a long history are only counted: their key and
        # verdict are read from the object itself, no Record is made.
        fields = obj.get("fields")
        if not isinstance(fields, dict):
            fields = {}
        ident = series_ident(obj.get("series"))
        machine_key = ident[1]
        start = str(obj.get("start") or "")
        self.order += 1
        self.records += 1
        suite = fields.get("suite")
        if suite:
            self.suites[suite] = self.suites.get(suite, 0) + 1
        if machine_key not in self.seen_machines:
            self.seen_machines.add(machine_key)
            self.machine_keys.append(machine_key)
        passed = passes(obj)
        prog = self._program(program)
        prog["records"] += 1
        if len(prog["listed"]) < self.list_limit:
            prog["listed"].append(Record.from_json(obj, keep_proc=False))
        if not passed:
            prog["not_passed"] += 1
            if len(prog["bad"]) < self.list_limit:
                prog["bad"].append(Record.from_json(obj, keep_proc=False))
        state = self.states.get(ident)
        if state is None:
            state = self.states[ident] = _SeriesState(SeriesKey(*ident))
        state.count += 1
        if state.first_start is None or start < state.first_start:
            state.first_start = start
        order = self.order
        latest = state.latest
        if latest is None or (start, order) >= (latest.start, latest.order):
            latest = state.latest = _Pending(start, order, obj, line)
        dated = state.dated
        if dated is None:
            state.dated = latest if latest.line is line else _Pending(start, order, obj, line)
        elif dated.start[:10] == start[:10]:
            if (start, order) >= (dated.start, dated.order):
                state.dated = latest if latest.line is line else _Pending(start, order, obj,
                                                                          line)
        else:
            state.fold_date(dated)
            state.dated = latest if latest.line is line else _Pending(start, order, obj, line)
        if self.mode == "median":
            if passed:
                state.good.append(Record.from_json(obj))
            else:
                state.bad.append((Record.from_json(obj), line.figures()))

    def _add_series_line(self, line: SeriesLine) -> None:
        """What benchlog's thinned form says of a series at its end: the
        figures of the latest record of a run date, or the records it left
        out, which are counted as the records they stand for would be."""
        key = line.series
        program, build = self._wanted(key)
        if program is None:
            return
        ident = series_ident(key)
        state = self.states.get(ident)
        obj = line.obj
        if not line.left_out:
            if state is None:
                return          # a date of a series none of whose records came
            self.order += 1
            start = str(obj.get("start") or "")
            state.fold_date(_Pending(start, self.order, {},
                                     Line({}, None, (0, 0), line.figures(), line.where)))
            return
        if self.mode == "median":
            raise InputError(f"{line.where}: benchlog left out records of this series "
                             "(--thin), so no median can be drawn: read the output of "
                             "`benchlog json --lines` without --thin")
        n, bad = json_count(obj.get("left_out")), json_count(obj.get("not_passed"))
        self.records += n
        suites = obj.get("suites")
        for suite, count in (suites.items() if isinstance(suites, dict) else ()):
            if suite and json_count(count):
                self.suites[suite] = self.suites.get(suite, 0) + json_count(count)
        prog = self._program(program)
        prog["records"] += n
        prog["not_passed"] += bad
        if state is not None:
            state.count += n
            first = str(obj.get("first_start") or "")
            if state.first_start is None or first < state.first_start:
                state.first_start = first

    def result(self) -> list[Program]:
        """Each program's series, in the order their machines and builds
        first appeared."""
        programs: dict[str, list[Series]] = {}
        for key, state in self.states.items():
            if state.dated is not None:
                state.fold_date(state.dated)
                state.dated = None
            programs.setdefault(state.key.program, []).extend(self._series_of(state))
        out = []
        for name, info in self.per_program.items():
            out.append(Program(name, programs.get(name, []), info["records"], info["listed"],
                               info["not_passed"], info["bad"]))
        return out

    def _series_of(self, state: _SeriesState) -> list[Series]:
        assert state.latest is not None
        latest = Record.from_json(state.latest.record)
        history = {}
        for date in sorted(state.dates):
            dv = state.dates[date]
            history[date] = {k: dv.values[i] for i, k in enumerate(state.keys)
                             if i < len(dv.values) and not math.isnan(dv.values[i])}
        shown, step = bounded_history(history)
        common: dict[str, Any] = dict(total=state.count, first_start=state.first_start or "",
                      history=shown, run_dates=len(history),
                      first_date=next(iter(history), ""), history_step=step)
        if self.mode != "median":
            s = Series(state.key, [latest], "latest", **common)
            for fig in state.latest.line.figures():
                k, value = figure_key(fig), figure_value(fig)
                if value is not None and k not in s.values:
                    s.values[k] = value
                    s.figs[k] = fig
                    _keep_text(s.texts, k, value, fig)
            s.samples = {k: [v] for k, v in s.values.items()}
            return [s]
        out = []
        if state.good:
            # Its figures are benchlog's medians (drawn.apply).
            out.append(Series(state.key, state.good, "median", **common))
        for rec, figs in state.bad:
            s = Series(state.key, [rec], "single", total=1, first_start=rec.start)
            for fig in figs:
                k, value = figure_key(fig), figure_value(fig)
                if value is not None and k not in s.values:
                    s.values[k] = value
                    s.figs[k] = fig
                    _keep_text(s.texts, k, value, fig)
            s.samples = {k: [v] for k, v in s.values.items()}
            out.append(s)
        return out


def collect(lines: Iterable[Union[Line, SeriesLine]], mode: str = "latest", **options: Any) -> Collector:
    c = Collector(mode, **options)
    for line in lines:
        c.add(line)
    return c
