"""A fleet run's hosts for the report's fleet page.

`make fleet` writes `summary-<run id>.json` beside the runs it brought
home (`fleet-results/<host>/<run id>/`): every host of the run with its
status (gathered, failed, running, not started), the reason and the folder
of its results.  The page gives one row per host of it, lost and failed
hosts included, and for a host whose results are among the records read,
the figures of that run: a record is of a host's run when it lies in the
folder the summary names, the same folder or, read elsewhere, one whose
last two names are that folder's `<host>/<run id>`.
"""

from __future__ import annotations

import json
import os
from dataclasses import dataclass, field
from typing import Any, Iterable, Optional, Union

from .series import Collector, Program
from .source import InputError, Line, SeriesLine


@dataclass
class FleetHost:
    """One host of the summary, and the records of its run read."""
    host: str
    status: str                   # gathered, failed, running, not started
    reason: str = ""
    package: str = ""
    folder: str = ""
    records: Optional[Collector] = None

    def programs(self) -> list[Program]:
        return self.records.result() if self.records is not None else []


@dataclass
class FleetRun:
    """A fleet run's summary: its id, how the playbook ended, whether all
    passed, and its hosts in inventory order."""
    run: str
    ended: str
    all_passed: Optional[bool]
    check: str
    hosts: list[FleetHost] = field(default_factory=list)
    source: str = ""
    _by_folder: dict[tuple[str, ...], FleetHost] = field(default_factory=dict)

    def counts(self) -> dict[str, int]:
        out: dict[str, int] = {}
        for h in self.hosts:
            out[h.status] = out.get(h.status, 0) + 1
        return out

    def start_reading(self, programs: Optional[Iterable[str]] = None,
                      builds: Optional[Iterable[str]] = None) -> None:
        """Makes each host with a folder ready for its records."""
        self._by_folder = {}
        for h in self.hosts:
            key = _folder_key(h.folder)
            if key:
                h.records = Collector("latest", programs=programs, builds=builds)
                self._by_folder.setdefault(key, h)

    def add(self, line: Union[Line, SeriesLine]) -> None:
        """A record of the input: kept for the host whose run it is of."""
        if not isinstance(line, Line) or not self._by_folder:
            return
        name = line.record.get("file")
        if not isinstance(name, str) or not name:
            return
        host = self._by_folder.get(_folder_key(os.path.dirname(name)))
        if host is not None and host.records is not None:
            host.records.add(line)


def _folder_key(folder: str) -> tuple[str, ...]:
    """The last two names of a folder (`<host>/<run id>`), which the fleet
    gives every run it brings home."""
    if not folder:
        return ()
    parts = [p for p in os.path.normpath(folder).split(os.sep) if p not in ("", ".")]
    return tuple(parts[-2:]) if len(parts) >= 2 else ()


def _text(obj: dict[str, Any], key: str) -> str:
    value = obj.get(key)
    return value if isinstance(value, str) else ""


def read_summary(path: str) -> FleetRun:
    """The summary a fleet run wrote (summary-<run id>.json)."""
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except OSError as e:
        raise InputError(f"cannot read {path}: {e.strerror}") from None
    except (ValueError, UnicodeDecodeError) as e:
        raise InputError(f"{path}: not JSON ({e})") from None
    hosts = doc.get("hosts") if isinstance(doc, dict) else None
    if not isinstance(hosts, list):
        raise InputError(f"{path}: not a fleet run's summary (summary-<run id>.json, "
                         "with its hosts)")
    run = FleetRun(_text(doc, "run"), _text(doc, "ended"),
                   doc["all_passed"] if isinstance(doc.get("all_passed"), bool) else None,
                   _text(doc, "check"), source=path)
    for n, h in enumerate(hosts, 1):
        if not isinstance(h, dict) or not _text(h, "host") or not _text(h, "status"):
            raise InputError(f"{path}: host {n} of the summary has no host name or status")
        run.hosts.append(FleetHost(_text(h, "host"), _text(h, "status"), _text(h, "reason"),
                                   _text(h, "package"), _text(h, "folder")))
    return run
