"""Runs one test file for ctest and tells it what happened:

    python3 runner.py test_file.py [unittest options]

exits 0 when the file's tests passed, 1 when one failed, and SKIPPED when
the file ran nothing or wanted something this machine lacks (test data, a
tool, a binary not built): ctest shows such a file as skipped, not passed.
With CI=true a missing requirement is a failure instead (`missing`)."""

import importlib
import importlib.util
import os
import sys
import unittest

# ctest's SKIP_RETURN_CODE for these tests (the automake convention)
SKIPPED = 77

# What the tests of this process found missing, in order.
MISSING = []


def in_ci():
    return os.environ.get("CI", "").lower() == "true"


def missing(what):
    """Stops the current test for want of something the suite needs:
    a skip that marks the whole file skipped, or with CI=true a failure."""
    if in_ci():
        raise AssertionError("required with CI=true, but %s" % what)
    MISSING.append(what)
    raise unittest.SkipTest("missing: %s" % what)


def load(path):
    name = os.path.splitext(os.path.basename(path))[0].replace("-", "_")
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    return module


def verdict(result, found_missing):
    """The exit code for a unittest result."""
    if not result.wasSuccessful():
        return 1
    if found_missing or result.testsRun - len(result.skipped) <= 0:
        return SKIPPED
    return 0


def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: runner.py test_file.py [unittest options]\n")
        return 2
    # The copy of this module that the tests import (this one runs as __main__).
    registry = importlib.import_module("runner")
    module = load(argv[1])
    program = unittest.main(module=module, argv=[argv[1]] + argv[2:], exit=False)
    code = verdict(program.result, registry.MISSING)
    if code == SKIPPED:
        why = "; ".join(dict.fromkeys(registry.MISSING)) or "no test ran"
        sys.stderr.write("SKIPPED %s: %s\n" % (os.path.basename(argv[1]), why))
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
