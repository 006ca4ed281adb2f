"""benchlog's output as a stream of records.

`benchlog json --lines` writes a header line, then one line per record:
{"record": {...}, "figures": [...]}, each figure without the keys its
record holds (RECORD_KEYS).  A record's figures are parsed only
when the report needs them (most records of a long history are only
counted), so reading costs little more than benchlog's writing.  A whole
`benchlog json` document (a file given with --json) is read too; it is
held in memory whole, as its form requires.

`benchlog json --lines --thin N` leaves out the records of a long series
that the page would only count: it writes the first N records of each
series as they come, then, at the end, its latest record, the figures of
the latest record of each other run date ({"series": {...}, "start": ...,
"figures": [...]}) and what it left out ({"series": {...}, "left_out": N,
...}).  Those two kinds of line are read as SeriesLine.
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from dataclasses import dataclass
from typing import IO, Any, Iterable, Iterator, Optional, Union

from .records import Figure

# The keys a figure of the whole document shares with its record; a figure
# of a JSON Lines record has none of them (the report reads them from the
# record).
RECORD_KEYS = ("file", "record", "program", "build", "start", "end", "machine_key", "machine",
               "verdict", "emulated")

_RECORD = b'{"record":'
_SERIES = b'{"series":'
_SPLIT = b',"figures":['

# benchlog writes UTF-8 without a byte order mark: its record objects are
# decoded as such, without json.loads' detection of the encoding.
_decode = json.JSONDecoder().decode


class InputError(Exception):
    """Input the report cannot read; the message says what and where."""


class Line:
    """One record of the stream and its figures, parsed on demand."""

    __slots__ = ("record", "_text", "_span", "_figures", "where")

    def __init__(self, record: dict[str, Any], text: Optional[bytes],
                 span: tuple[int, int], figures: Optional[list[Figure]], where: str):
        self.record = record
        self._text = text             # the line, its figures at text[span[0]:span[1]]
        self._span = span
        self._figures = figures
        self.where = where

    @property
    def raw_figures(self) -> Optional[bytes]:
        if self._text is None:
            return None
        return self._text[self._span[0]:self._span[1]]

    def figures(self) -> list[Figure]:
        if self._figures is None:
            raw = self.raw_figures
            self._text = None
            self._figures = parse_figures(raw or b"[]", self.where)
        return self._figures


class SeriesLine:
    """A line of the thinned form about a series: the figures of the latest
    record of one of its run dates, or the count of its records left out."""

    __slots__ = ("series", "obj", "where")

    def __init__(self, obj: dict[str, Any], where: str):
        self.series: dict[str, Any] = obj["series"]
        self.obj = obj
        self.where = where

    @property
    def left_out(self) -> bool:
        return "left_out" in self.obj

    def figures(self) -> list[Figure]:
        figures = self.obj.get("figures") or []
        if not isinstance(figures, list):
            raise InputError(f"{self.where}: \"figures\" is not a list")
        return [f for f in figures if isinstance(f, dict)]


def parse_series_line(text: bytes, where: str) -> SeriesLine:
    try:
        obj = json.loads(text)
    except ValueError as e:
        raise InputError(f"{where}: not a JSON series line ({e})") from None
    if not isinstance(obj, dict) or not isinstance(obj.get("series"), dict):
        raise InputError(f"{where}: a line without a \"series\" object")
    if "left_out" not in obj and "figures" not in obj:
        raise InputError(f"{where}: a series line with neither \"figures\" nor \"left_out\"")
    return SeriesLine(obj, where)


def parse_figures(raw: bytes, where: str) -> list[Figure]:
    try:
        figures = json.loads(raw)
    except ValueError as e:
        raise InputError(f"{where}: figures are not JSON ({e})") from None
    if not isinstance(figures, list):
        raise InputError(f"{where}: \"figures\" is not a list")
    return [f for f in figures if isinstance(f, dict)]


_BLANKS = b" \t\r\n"


def parse_line(text: Union[bytes, str], where: str) -> Union[Line, SeriesLine]:
    """A record line, or a series line of the thinned form.  A record
    object is decoded at once; the figures' text is only checked to end the
    line and kept.  In benchlog's own form the record ends where
    ',"figures":[' first follows a complete object; any other form is
    decoded whole."""
    if isinstance(text, str):
        text = text.encode("utf-8")
    if text.startswith(_SERIES):
        return parse_series_line(text, where)
    end = len(text)
    while end and text[end - 1] in _BLANKS:
        end -= 1
    if text.startswith(_RECORD) and text[end - 2:end] == b"]}":
        j = text.find(_SPLIT, len(_RECORD))
        if j > 0:
            try:
                record = _decode(text[len(_RECORD):j].decode("utf-8", "surrogatepass"))
            except ValueError:
                record = None       # ',"figures":[' inside the record: decode it whole
            if isinstance(record, dict):
                return Line(record, text, (j + len(_SPLIT) - 1, end - 1), None, where)
    try:
        obj = json.loads(text)
    except ValueError as e:
        raise InputError(f"{where}: not a JSON record line ({e})") from None
    if isinstance(obj, dict) and "record" not in obj and isinstance(obj.get("series"), dict):
        return parse_series_line(text, where)
    if not isinstance(obj, dict) or not isinstance(obj.get("record"), dict):
        raise InputError(f"{where}: a line without a \"record\" object")
    figures = obj.get("figures") or []
    if not isinstance(figures, list):
        raise InputError(f"{where}: \"figures\" is not a list")
    return Line(obj["record"], None, (0, 0), [f for f in figures if isinstance(f, dict)], where)


@dataclass
class Stream:
    """The header of benchlog's output and its records, one at a time."""

    header: dict[str, Any]
    lines: Iterator[Union[Line, SeriesLine]]
    whole_document: bool = False


def document_lines(doc: dict[str, Any], name: str) -> Iterator[Line]:
    """The records of a whole document, each with its figures."""
    records = doc.get("records") or []
    figures = doc.get("figures") or []
    if not isinstance(records, list) or not isinstance(figures, list):
        raise InputError(f"{name}: \"records\" and \"figures\" must be lists")
    figs_of: dict[tuple[Any, Any], list[Figure]] = {}
    for fig in figures:
        if isinstance(fig, dict):
            figs_of.setdefault((fig.get("file"), fig.get("record")), []).append(fig)
    seen: set[tuple[Any, Any]] = set()
    for n, rec in enumerate(records, 1):
        if not isinstance(rec, dict):
            continue
        ident = (rec.get("file"), rec.get("record"))
        seen.add(ident)
        yield Line(rec, None, (0, 0), figs_of.get(ident, []), f"{name}: record {n}")
    # A figure whose record is missing from the records list still counts:
    # its record is made from the figure's own fields.
    for ident, figs in figs_of.items():
        if ident not in seen:
            rec = {k: figs[0].get(k) for k in RECORD_KEYS}
            yield Line(rec, None, (0, 0), figs, f"{name}: figures of {ident[0]} #{ident[1]}")


def read_stream(f: IO[bytes], name: str) -> Stream:
    """benchlog's JSON Lines output, or a whole `benchlog json` document,
    from a binary file."""
    first = f.readline()
    if not first.strip():
        raise InputError(f"{name}: empty, not benchlog JSON")
    try:
        head = json.loads(first)
    except ValueError:
        head = None
    if isinstance(head, dict) and "records" not in head and "record" not in head:
        if "schema_version" not in head:
            raise InputError(f"{name}: line 1 is not benchlog's JSON header")

        def lines() -> Iterator[Union[Line, SeriesLine]]:
            for n, text in enumerate(f, 2):
                if not text.isspace():
                    yield parse_line(text, f"{name}: line {n}")
        return Stream(head, lines())
    try:
        doc = json.loads(first + f.read())
    except RecursionError:
        raise InputError(f"{name}: not benchlog JSON (nested too deeply)") from None
    except ValueError as e:
        raise InputError(f"{name}: not benchlog JSON ({e})") from None
    if not isinstance(doc, dict):
        raise InputError(f"{name}: not benchlog JSON (not an object)")
    header = {k: v for k, v in doc.items() if k not in ("records", "figures")}
    return Stream(header, document_lines(doc, name), whole_document=True)


def open_json(path: str) -> Stream:
    try:
        f = open(path, "rb", buffering=1 << 20)
    except OSError as e:
        raise InputError(f"cannot read {path}: {e.strerror}") from None
    return read_stream(f, path)


def find_benchlog(option: Optional[str]) -> Optional[str]:
    """The benchlog binary: --benchlog, else the native build beside this
    package's repository, else the PATH."""
    if option:
        return option
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    built = os.path.join(repo, "build", "native", "bin", "benchlog")
    if os.access(built, os.X_OK):
        return built
    return shutil.which("benchlog")


class Benchlog:
    """`benchlog json --lines PATHS...` run as a stream; close() waits for it
    and raises InputError when it failed."""

    def __init__(self, benchlog: Optional[str], paths: Iterable[str],
                 options: Iterable[str] = ()):
        if not benchlog:
            raise InputError("benchlog not found (build it with `make build`, "
                             "or give --benchlog PATH)")
        self.benchlog = benchlog
        try:
            self.proc = subprocess.Popen([benchlog, "json", "--lines", *options, "--", *paths],
                                         stdout=subprocess.PIPE, bufsize=1 << 20)
        except OSError as e:
            raise InputError(f"cannot run {benchlog}: {e.strerror}") from None

    def stream(self) -> Stream:
        assert self.proc.stdout is not None
        try:
            return read_stream(self.proc.stdout, f"{self.benchlog} json")
        except InputError:
            self.close()
            raise

    def close(self) -> None:
        # benchlog says on standard error what it skipped; that passes
        # through.  Status 1 means some record failed its check, which the
        # page shows; anything else is a usage or read error.
        assert self.proc.stdout is not None
        self.proc.stdout.close()
        status = self.proc.wait()
        if status not in (0, 1):
            raise InputError(f"{self.benchlog} json ended with status {status}")

    def version(self) -> Optional[str]:
        return suite_version(self.benchlog)


def benchlog_json(benchlog: Optional[str], args: list[str]) -> Any:
    """The JSON document of a benchlog command (sets --json, steps --json)."""
    if not benchlog:
        raise InputError("benchlog not found (build it with `make build`, "
                         "or give --benchlog PATH)")
    try:
        done = subprocess.run([benchlog, *args], stdout=subprocess.PIPE)
    except OSError as e:
        raise InputError(f"cannot run {benchlog}: {e.strerror}") from None
    if done.returncode != 0:
        raise InputError(f"{benchlog} {args[0]} ended with status {done.returncode}")
    try:
        return json.loads(done.stdout)
    except ValueError as e:
        raise InputError(f"{benchlog} {args[0]}: not JSON ({e})") from None


def read_json_file(path: str) -> Any:
    try:
        with open(path, "rb") as f:
            return json.load(f)
    except OSError as e:
        raise InputError(f"cannot read {path}: {e.strerror}") from None
    except ValueError as e:
        raise InputError(f"{path}: not JSON ({e})") from None


def suite_version(benchlog: Optional[str]) -> Optional[str]:
    """The suite version of the benchlog build: its `--version` answer, else
    version.txt beside the binary."""
    if not benchlog:
        return None
    try:
        done = subprocess.run([benchlog, "--version"], capture_output=True, text=True,
                              timeout=10)
        if done.returncode == 0 and done.stdout.strip():
            # "benchlog, suite version 1a2b3c4": the version is its last part.
            first = done.stdout.strip().splitlines()[0]
            return first.rpartition("suite version ")[2].strip() or None
    except (OSError, subprocess.SubprocessError):
        pass
    path = shutil.which(benchlog) or benchlog
    try:
        with open(os.path.join(os.path.dirname(path), "version.txt"), encoding="utf-8") as f:
            return f.readline().strip() or None
    except OSError:
        return None
