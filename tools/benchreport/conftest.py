"""The report tests' fixtures: benchlog JSON of small logs and its pages."""

import pytest

from benchreport.testing import load, make_page


@pytest.fixture(scope="module")
def small():
    return load("small.json")


@pytest.fixture(scope="module")
def small_page(small):
    return make_page(small)


@pytest.fixture(scope="module")
def suite_page():
    return make_page(load("suite.json"))
