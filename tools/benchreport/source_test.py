"""Tests of source.py: benchlog's JSON Lines, the whole document, the
thinned form and bad input."""

import io
import json
import os
import re

import pytest

from benchreport import page, series, source
from benchreport.testing import DATA, lines_text, sections, read_lines, programs_of_lines


def test_json_lines_and_whole_document_give_the_same_page(small):
    whole = source.read_stream(io.StringIO(json.dumps(small)), "whole")
    lines = source.read_stream(io.StringIO(lines_text(small)), "lines")
    assert whole.whole_document and not lines.whole_document
    assert lines.header == {"schema_version": small["schema_version"],
                            "share_safe": small["share_safe"]}
    info = page.PageInfo(generated="now")
    expected = page.make_page(series.collect(whole.lines), info)
    assert page.make_page(series.collect(lines.lines), info) == expected
    # benchlog's own JSON Lines of the same logs.
    with open(os.path.join(DATA, "small.jsonl"), "rb") as f:
        assert page.make_page(series.collect(source.read_stream(f, "x").lines), info) == expected


def test_figures_of_a_line_are_parsed_only_when_needed(small):
    text = lines_text(small).splitlines()[1]
    line = source.parse_line(text, "x")
    assert line.raw_figures is not None
    assert line.record["file"] == small["records"][0]["file"]
    figs = line.figures()
    assert figs and line.raw_figures is None
    # Another order of the keys, blanks, or the key's text inside the
    # record are read the slow way, to the same result.
    obj = json.loads(text)
    for other in (json.dumps({"figures": obj["figures"], "record": obj["record"]}),
                  json.dumps(obj), text.replace('"run":null', '"run":{"figures":[1]}')):
        found = source.parse_line(other, "y")
        assert found.figures() == figs
        assert {k: v for k, v in found.record.items() if k != "run"} == {
            k: v for k, v in line.record.items() if k != "run"}
    assert source.parse_line(text.replace('"run":null', '"run":{"figures":[1]}'),
                             "z").record["run"] == {"figures": [1]}
    # benchlog's own lines take the quick way.
    with open(os.path.join(DATA, "small.jsonl"), "rb") as f:
        stream = source.read_stream(f, "small.jsonl")
        assert all(found.raw_figures is not None for found in stream.lines)


def test_thinned_lines_give_the_page_of_every_line():
    """history/ holds nine korrantis records of one machine over four run
    dates, out of order, two cut short, one of another host (see
    benchlog's commands_test.cpp).  benchlog's --thin 1 leaves five out;
    the page listing one record of each series (the report asks benchlog
    for as many as it lists) is that of every record."""
    list_limit = 1
    info = page.PageInfo(generated="now")
    thin = read_lines("history-thin1.jsonl")
    assert sum(isinstance(line, source.SeriesLine) for line in thin) == 4
    every = page.make_page(series.collect(read_lines("history.jsonl"),
                                          list_limit=list_limit), info)
    assert page.make_page(series.collect(thin, list_limit=list_limit), info) == every
    body = dict(sections(every))["korrantis"]
    assert "4 run dates, 2026-12-21 to 2026-12-24" in body
    assert "latest of 8 records, 2026-12-24 08:00:00" in body
    assert "From test" not in every and "9 records" in every
    assert "made by suite a (3 records), b (2 records)" in every
    # The history chart's points are those of the latest record of each
    # date: #8 (Dec 21), #5 (Dec 22), #6 (Dec 23), #7 (Dec 24).
    native = next(s for s in programs_of_lines(thin, list_limit) if s.key.host is None
                  and s.latest.verdict == "OK")
    first = {d: min(v for w, v in values.items() if 10000 < v < 10010)
             for d, values in native.history.items()}
    assert first == {"2026-12-21": 10008, "2026-12-22": 10005, "2026-12-23": 10006,
                     "2026-12-24": 10007}


@pytest.mark.parametrize("text,message", [
    ("", "empty, not benchlog JSON"),
    ("{not json", "not benchlog JSON"),
    ('{"schema_version": 1}\n{"record": {"file": "a"}, "figures": [1, 2\n',
     "line 2: not a JSON record line"),
    ('{"schema_version": 1}\n[1, 2]\n', "line 2: a line without a \"record\" object"),
    ('{"hello": 1}\n', "line 1 is not benchlog's JSON header"),
    ('{"schema_version": 1}\n{"series": {"program": "x"}}\n',
     'line 2: a series line with neither "figures" nor "left_out"'),
    ('{"schema_version": 1}\n{"series": {"program": "x"}, "left_out": 2\n',
     "line 2: not a JSON series line"),
    ('{"schema_version": 1}\n{"series": 1, "figures": []}\n',
     "line 2: a line without a \"series\" object"),
])
def test_bad_input_is_named_with_its_line(text, message):
    with pytest.raises(source.InputError, match=re.escape(message)):
        list(series.collect(source.read_stream(io.StringIO(text), "in.json").lines).result())
