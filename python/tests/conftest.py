"""What the tests run, given by the build in the environment: the built
converter (TARNVIK_BINARY), the inspection tool (TARNVIK_INSPECT) and the
shared SEG-Y files (TARNVIK_TEST_DATA). A test that needs one that is not
given fails; it is never skipped."""

import os
from pathlib import Path

import pytest


def _given(name: str) -> Path:
    value = os.environ.get(name)
    if not value or not Path(value).exists():
        pytest.fail(f"{name} must name the built file or folder the tests use (is {value!r}); "
                    f"run the tests through ctest")
    return Path(value)


@pytest.fixture(scope="session")
def tarnvik_binary() -> Path:
    return _given("TARNVIK_BINARY")


@pytest.fixture(scope="session")
def inspect_binary() -> Path:
    return _given("TARNVIK_INSPECT")


@pytest.fixture(scope="session")
def test_data() -> Path:
    return _given("TARNVIK_TEST_DATA")
