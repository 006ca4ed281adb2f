"""Tests of records.py: a record's verdict, CPU count, cache sizes and load."""

import pytest

from benchreport import draw, layouts, records
from benchreport.testing import load, make_page, programs_of, sections, chart_of, legend, variants


def test_dravolt_unverified_is_amber_with_benchlogs_reason():
    doc = load("suite.json")
    rec = next(r for r in doc["records"] if r["program"] == "dravolt")
    assert rec["check"] == "unverified"
    doc = {"records": [rec],
           "figures": [f for f in doc["figures"] if f["program"] == "dravolt"]}
    body = dict(sections(make_page(doc)))["dravolt"]
    sentence = ("unverified: threaded solves differ from the unthreaded one; the log holds "
                "residuals for the unthreaded solve only")
    assert f'<td class="v-unverified">{sentence}</td>' in body
    assert f'<p class="amber">suite/Dravolt.txt #1: {sentence}' in body
    assert sentence in legend(body)[0]
    assert ".v-unverified, .amber { background: #ffbf00" in make_page(doc)
    # Where benchlog's check fails the record, its printed verdict stands.
    for other, shown in ((dict(rec, check_note=None, derived_verdict="ERRORS", check="fail"),
                          "ERRORS"),
                         (dict(rec, check="fail"), "ERRORS, benchlog derives OK")):
        body = dict(sections(make_page({"records": [other], "figures": doc["figures"]})))
        assert f'<td class="v-errors">{shown}</td>' in body["dravolt"]
        assert "amber" not in body["dravolt"]


def test_printed_ok_that_benchlog_derives_as_failed_does_not_pass(small):
    doc = variants(small, "korrantis", [{"derived_verdict": "ERRORS", "check": "fail"}])
    body = dict(sections(make_page(doc)))["korrantis"]
    assert '<td class="v-errors">OK, benchlog derives ERRORS</td>' in body
    assert "1 of 1 record did not pass: logs/Korrantis.txt #1 OK, benchlog derives ERRORS" in body
    assert "OK, benchlog derives ERRORS" in legend(body)[0]
    assert all("stroke-dasharray" in svg for svg in chart_of(body))
    # In median mode it is drawn on its own, not taken into the median.
    found = programs_of(doc, "median")["korrantis"].series
    assert [s.mode for s in found] == ["single"]


def test_busy_machine_marked_and_ideal_line_capped_at_its_cpus(small):
    recs = {r["fields"]["load1"]: records.Record.from_json(r) for r in small["records"]
            if r["program"] == "brasmoor"}
    assert recs["16.91"].busy_text() == "load 16.91 on 11 CPUs"
    assert recs["0.08"].busy_text() is None
    body = dict(sections(make_page(small)))["brasmoor"]
    assert [("BUSY" in t) for t in legend(body)] == [False, True, True]
    found = programs_of(small)["brasmoor"].series
    panel = layouts.Panel("p", points={(None, 1): "one"})
    found[0].values = {"one": 100.0}
    found[0].records = [records.Record.from_json(
        dict(small["records"][0], fields={"cpus": "2"}))]
    assert draw.ideal_values(found[0], panel, [1, 2, 4, 8]) == [100, 200, 200, 200]


@pytest.mark.parametrize("fields,machine,cpuinfo,expected", [
    ({"cpus": "7"}, "AMD EPYC (15 CPUs)", "", 7),
    ({}, "ARMv6-compatible processor rev 7 (v6l) (1 CPU)", "", 1),
    ({}, "board", "processor\t: 0\nprocessor\t: 1\n", 2),
    ({}, "board", "", None),
])
def test_cpu_count_sources(fields, machine, cpuinfo, expected):
    rec = records.Record.from_json({"fields": fields, "machine": machine, "cpuinfo": cpuinfo})
    assert rec.cpu_count() == expected


@pytest.mark.parametrize("fields,cpuinfo,expected", [
    ({"cache_l1d": "32K", "cache_l2": "512K", "cache_l3": "32768K"}, "",
     [("L1d 32K", 32768), ("L2 512K", 524288), ("L3 32768K", 33554432)]),
    ({}, "model name\t: x\ncache size\t: 512 KB\n", [("cache 512 KB (cpuinfo)", 524288)]),
    ({}, "Hardware\t: SOC2000\n", []),
])
def test_cache_sizes_from_fields_or_proc_text(fields, cpuinfo, expected):
    rec = records.Record.from_json({"fields": fields, "cpuinfo": cpuinfo})
    assert records.cache_sizes(rec) == expected
