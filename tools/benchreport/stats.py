"""benchlog's statistics as the page shows them: the sets of rounds
(`benchlog sets --json`: each figure's median, range and spread) and the
steps of the histories (`benchlog steps --json`).  The report computes
none of them: it reads them and places them beside the series they are of.
"""

from __future__ import annotations

from dataclasses import astuple, dataclass, field
from typing import Any, Optional

from .records import figure_key, figure_text, json_count, json_number
from .records import series_ident as benchlog_series
from .series import Series
from .source import InputError


def series_ident(obj: Any, where: str) -> tuple:
    """The series of a benchlog series object, as the collector tells them."""
    if not isinstance(obj, dict):
        raise InputError(f"{where}: \"series\" is not an object")
    return benchlog_series(obj)


@dataclass
class SetFigure:
    """One figure of a set: benchlog's median, range and relative spread."""
    rounds: int
    median: float
    low: float
    high: float
    spread: Optional[float]      # 0.031 for 3.1 %; none with one round
    noisy: bool
    # benchlog's texts of median, low and high
    texts: tuple[str, str, str] = ("", "", "")
    spread_text: Optional[str] = None    # benchlog's: "3.1 %"; none without a spread

    def text(self) -> str:
        """"5 rounds, spread 3.1 %" ("noisy" added past benchlog's threshold)."""
        words = f"{self.rounds} rounds" if self.rounds != 1 else "1 round"
        if self.spread_text is None:
            return words + ", no spread"
        return f"{words}, spread {self.spread_text}" + (", noisy" if self.noisy else "")


@dataclass
class RoundSet:
    id: str
    ident: tuple
    rounds: int
    planned: int
    records: set[tuple[str, int]] = field(default_factory=set)
    figures: dict[Any, SetFigure] = field(default_factory=dict)


@dataclass
class StepMark:
    """A step of a series' figure, as benchlog found it."""
    ident: tuple
    key: Any                     # the figure's key (records.figure_key)
    figure: dict[str, Any]
    label: str
    date: str
    before: float
    after: float
    ratio: float
    p: float
    slower: bool
    # benchlog's texts of before, after and ratio, and of p ("p=0.002")
    texts: tuple[str, str, str] = ("", "", "")
    p_text: str = ""

    @property
    def ratio_text(self) -> str:
        return self.texts[2]

    def text(self) -> str:
        before, after, ratio = self.texts
        return (f"{self.label} stepped on {self.date} from {before} to "
                f"{after} (×{ratio}, "
                f"{'slower' if self.slower else 'faster'}; {self.p_text})")


@dataclass
class Stats:
    sets: list[RoundSet] = field(default_factory=list)
    steps: list[StepMark] = field(default_factory=list)   # largest first, as benchlog lists them
    searched: int = 0            # series benchlog searched for steps
    min_dates: int = 3           # benchlog's search: run dates on each side of a step
    min_effect: float = 0.03     # and the least change of the median

    def set_of(self, s: Series) -> Optional[RoundSet]:
        """The set the series' latest record is a round of."""
        for rs in self.sets:
            if rs.ident == astuple(s.key) and s.latest.ident in rs.records:
                return rs
        return None

    def steps_of(self, s: Series) -> list[StepMark]:
        ident = astuple(s.key)
        return [m for m in self.steps if m.ident == ident]


def read_sets(doc: Any, where: str) -> list[RoundSet]:
    if not isinstance(doc, dict) or not isinstance(doc.get("sets"), list):
        raise InputError(f"{where}: not the output of benchlog sets --json")
    out = []
    for n, obj in enumerate(doc["sets"], 1):
        at = f"{where}: set {n}"
        if not isinstance(obj, dict):
            raise InputError(f"{at}: not an object")
        rs = RoundSet(str(obj.get("id") or ""), series_ident(obj.get("series"), at),
                      json_count(obj.get("rounds")), json_count(obj.get("planned")))
        for rec in obj.get("records") or []:
            if isinstance(rec, dict):
                rs.records.add((str(rec.get("file") or ""), json_count(rec.get("record"))))
        for fig in obj.get("figures") or []:
            if not isinstance(fig, dict):
                continue
            median, low, high = (json_number(fig.get(k)) for k in ("median", "min", "max"))
            texts = [figure_text(fig, k + "_text") for k in ("median", "min", "max")]
            if median is None or low is None or high is None:
                continue
            if texts[0] is None or texts[1] is None or texts[2] is None:
                raise InputError(f"{at}: a figure without median_text, min_text and "
                                 "max_text (benchlog too old)")
            # null where the set has no spread (one round); missing from
            # the output of a benchlog too old to write it.
            spread_text = figure_text(fig, "spread_text")
            if "spread_text" not in fig or (spread_text is None
                                            and fig["spread_text"] is not None):
                raise InputError(f"{at}: a figure without spread_text (benchlog too old)")
            rs.figures[figure_key(fig)] = SetFigure(json_count(fig.get("n")), median, low, high,
                                                    json_number(fig.get("spread")),
                                                    bool(fig.get("noisy")),
                                                    (texts[0], texts[1], texts[2]),
                                                    spread_text)
        out.append(rs)
    return out


def read_steps(doc: Any, where: str, stats: Stats) -> None:
    """The steps of benchlog steps --json into stats, with its search's
    settings and the number of series it searched."""
    if not isinstance(doc, dict) or not isinstance(doc.get("steps"), list):
        raise InputError(f"{where}: not the output of benchlog steps --json")
    out = []
    for n, obj in enumerate(doc["steps"], 1):
        at = f"{where}: step {n}"
        if not isinstance(obj, dict) or not isinstance(obj.get("figure"), dict):
            raise InputError(f"{at}: not a step with a \"figure\" object")
        values = [json_number(obj.get(k)) for k in ("before", "after", "ratio", "p")]
        if any(v is None for v in values):
            raise InputError(f"{at}: before, after, ratio and p must be numbers")
        before, after, ratio, p = (v or 0.0 for v in values)
        texts = [figure_text(obj, k + "_text") for k in ("before", "after", "ratio", "p")]
        if texts[0] is None or texts[1] is None or texts[2] is None or texts[3] is None:
            raise InputError(f"{at}: before_text, after_text, ratio_text and p_text must be "
                             "texts (benchlog too old)")
        out.append(StepMark(series_ident(obj.get("series"), at), figure_key(obj["figure"]),
                            obj["figure"], str(obj.get("label") or ""), str(obj.get("date") or ""),
                            before, after, ratio, p, bool(obj.get("slower")),
                            (texts[0], texts[1], texts[2]), texts[3]))
    stats.steps = out
    stats.searched = sum(1 for s in doc.get("series") or []
                         if isinstance(s, dict) and not s.get("too_short"))
    search = doc.get("search")
    if isinstance(search, dict):
        stats.min_dates = json_count(search.get("min_dates")) or stats.min_dates
        stats.min_effect = json_number(search.get("min_effect")) or stats.min_effect


def apply(stats: Stats, series: list[Series]) -> None:
    """A series whose latest record is a round of a set is drawn from the
    set: each figure's median, with its range."""
    for s in series:
        rs = stats.set_of(s)
        if rs is None or s.mode != "latest":
            continue
        s.round_set = rs
        for k, f in rs.figures.items():
            if k in s.values:
                s.values[k] = f.median
                s.samples[k] = [f.low, f.high]
                s.spreads[k] = f
                s.texts[k] = {f.median: f.texts[0], f.low: f.texts[1], f.high: f.texts[2]}
