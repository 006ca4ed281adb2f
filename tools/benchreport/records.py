"""The parts of benchlog's record and figure objects the report uses."""

from __future__ import annotations

import math
import os
from dataclasses import dataclass
from typing import Any, Optional

GOOD = "OK"
# benchlog check's verdicts, as its JSON gives them ("check").
PASS, UNVERIFIED = "pass", "unverified"

Figure = dict[str, Any]


def _int(text: Any) -> Optional[int]:
    try:
        return int(text)
    except (TypeError, ValueError):
        return None


def _float(text: Any) -> Optional[float]:
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if math.isfinite(value) else None


def plural(n: int, word: str) -> str:
    return f"{n:,} {word}" + ("" if n == 1 else "s")


def passes(obj: dict[str, Any]) -> bool:
    """Whether benchlog's check passes the record ("check")."""
    return obj.get("check") == PASS


def series_ident(series: Any) -> tuple:
    """benchlog's series of a record (its object's "series", or a series
    line's): program, machine key, build, emulated, host and CPU count, as
    benchlog wrote them."""
    s = series if isinstance(series, dict) else {}
    host, cpus = s.get("host"), s.get("cpus")
    return (str(s.get("program") or ""), str(s.get("machine_key") or ""),
            str(s.get("build") or ""), bool(s.get("emulated")),
            str(host) if host is not None else None, str(cpus) if cpus is not None else None)


@dataclass
class Record:
    """One record as the page shows it (the heavy /proc texts are kept only
    where the record is drawn)."""

    file: str
    record: int
    program: str
    build: str
    start: str
    end: str
    machine_key: str
    machine: str
    verdict: str
    interrupted: bool
    emulated: bool
    note: Optional[str]
    fields: dict[str, str]
    run: Optional[dict[str, Any]]
    check: str = ""                 # benchlog check's verdict
    check_note: Optional[str] = None
    derived: Optional[str] = None
    series: tuple = ()
    cpuinfo: str = ""

    @classmethod
    def from_json(cls, obj: dict[str, Any], keep_proc: bool = True) -> "Record":
        fields = obj.get("fields")
        run = obj.get("run")
        if isinstance(run, dict):
            run = {k: run.get(k) for k in ("label", "compiler", "flags", "binary", "status",
                                            "wall_s", "started") if k in run}
        else:
            run = None
        return cls(
            file=str(obj.get("file") or ""),
            record=_int(obj.get("record")) or 0,
            program=str(obj.get("program") or "unknown"),
            build=str(obj.get("build") or ""),
            start=str(obj.get("start") or ""),
            end=str(obj.get("end") or ""),
            machine_key=str(obj.get("machine_key") or ""),
            machine=str(obj.get("machine") or obj.get("machine_key") or "unknown machine"),
            verdict=str(obj.get("verdict") or ""),
            interrupted=bool(obj.get("interrupted")),
            emulated=bool(obj.get("emulated")),
            note=obj.get("note") if isinstance(obj.get("note"), str) else None,
            fields={str(k): str(v) for k, v in fields.items()} if isinstance(fields, dict) else {},
            run=run,
            check=str(obj.get("check") or ""),
            check_note=obj.get("check_note") if isinstance(obj.get("check_note"), str) else None,
            derived=obj.get("derived_verdict") if isinstance(obj.get("derived_verdict"), str)
            else None,
            series=series_ident(obj.get("series")),
            cpuinfo=str(obj.get("cpuinfo") or "") if keep_proc else "",
        )

    @property
    def ident(self) -> tuple[str, int]:
        return (self.file, self.record)

    @property
    def name(self) -> str:
        """Folder, file and record number: 'suite/Cindral.txt #1'."""
        folder, base = os.path.split(self.file)
        folder = os.path.basename(folder)
        return f"{folder}/{base} #{self.record}" if folder else f"{base} #{self.record}"

    @property
    def when(self) -> str:
        return self.start.replace("T", " ")

    @property
    def date(self) -> str:
        return self.start[:10]

    @property
    def host(self) -> Optional[str]:
        return self.fields.get("host") or None

    @property
    def cpus(self) -> Optional[int]:
        """The CPUs the run had, as the runner recorded them."""
        return _int(self.fields.get("cpus"))

    @property
    def load1(self) -> Optional[float]:
        return _float(self.fields.get("load1"))

    @property
    def passed(self) -> bool:
        return self.check == PASS

    @property
    def unverified(self) -> bool:
        return self.check == UNVERIFIED

    @property
    def verdict_text(self) -> str:
        if self.unverified:
            return f"{UNVERIFIED}: {self.check_note}" if self.check_note else UNVERIFIED
        if self.derived and self.derived != self.verdict:
            return f"{self.verdict}, benchlog derives {self.derived}"
        return self.verdict

    def cpu_count(self) -> Optional[int]:
        """The CPUs a run could use: the runner's cpus field, else the count
        in the machine's name ("... (4 CPUs)"), else the processor lines of
        the machine's /proc text."""
        if self.cpus is not None:
            return self.cpus
        if self.machine.endswith(")"):
            count, _, word = self.machine[:-1].rpartition("(")[2].partition(" ")
            if word in ("CPU", "CPUs") and _int(count) is not None:
                return _int(count)
        n = sum(1 for line in self.cpuinfo.splitlines()
                if line.partition(":")[0].strip() == "processor")
        return n or None

    def busy_text(self) -> Optional[str]:
        """'load 12.3 on 8 CPUs' when the machine was busier than its CPUs."""
        load, cpus = self.load1, self.cpu_count()
        if load is None or cpus is None or load <= cpus:
            return None
        return f"load {load:g} on {plural(cpus, 'CPU')}"

    def shown_note(self) -> str:
        """The user's note without the runner's key=value fields, or, for a
        program that reads no note, what the run index holds of the run."""
        note = (self.note or "").strip()
        if " | " in note:
            note = note.rsplit(" | ", 1)[0]
        if note and note != "-":
            return note
        if self.run:
            parts = [str(self.run.get(k)) for k in ("label", "compiler") if self.run.get(k)]
            if self.run.get("flags"):
                parts.append(f"flags {self.run['flags']}")
            if parts:
                return "run index: " + ", ".join(parts)
        return ""

    def full_note(self) -> str:
        note = self.note or ""
        if self.run:
            extra = ", ".join(f"{k}={v}" for k, v in self.run.items() if v not in (None, ""))
            return f"{note}\nrun index: {extra}" if note else f"run index: {extra}"
        return note


def size_in_bytes(text: Optional[str]) -> Optional[int]:
    """'32K' -> 32768, '8M' -> 8388608, '512 KB' -> 524288."""
    t = (text or "").strip().upper().replace(" ", "")
    for suffix in ("IB", "B"):
        if t.endswith(suffix) and len(t) > len(suffix):
            t = t[: -len(suffix)]
            break
    scale = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}.get(t[-1:], 1)
    if t[-1:] in ("K", "M", "G"):
        t = t[:-1]
    try:
        number = float(t)
    except ValueError:
        return None
    return int(number * scale) if number > 0 else None


def cache_sizes(rec: Record) -> list[tuple[str, int]]:
    """[(name, bytes)] of the caches the record names: the runner's fields,
    else the 'cache size' line of the /proc text."""
    found = []
    for key, name in (("cache_l1d", "L1d"), ("cache_l2", "L2"), ("cache_l3", "L3")):
        size = size_in_bytes(rec.fields.get(key))
        if size:
            found.append((f"{name} {rec.fields[key]}", size))
    if not found:
        for line in rec.cpuinfo.splitlines():
            key, _, value = line.partition(":")
            if key.strip() == "cache size":
                size = size_in_bytes(value)
                if size:
                    found.append((f"cache {value.strip()} (cpuinfo)", size))
                break
    return found


def figure_key(fig: Figure) -> tuple:
    return (fig.get("measurement"), fig.get("size"), fig.get("size_unit"),
            fig.get("threads"), fig.get("unit"))


def figure_text(fig: Figure, key: str = "text") -> Optional[str]:
    """A figure as benchlog shows it (its "text", or another of its texts
    such as a set's "median_text"): the report shows these, never rounding
    benchlog's figures itself."""
    text = fig.get(key)
    return text if isinstance(text, str) else None


def json_number(value: Any) -> Optional[float]:
    """A number of benchlog's JSON: a finite number, else none."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    return float(value) if math.isfinite(value) else None


def json_count(value: Any) -> int:
    """A count of benchlog's JSON: a whole number above 0, else 0."""
    return value if isinstance(value, int) and not isinstance(value, bool) and value > 0 else 0


def figure_value(fig: Figure) -> Optional[float]:
    return json_number(fig.get("value"))
