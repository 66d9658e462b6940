import json
import os
import pathlib
import subprocess

import numpy as np
import pytest
import velmaris


@pytest.fixture(scope="session")
def sim():
    """Runs the front end of the same build: its JSON document, and the trace when asked."""
    default = pathlib.Path(velmaris.__file__).parent.parent / "src" / "velmaris-sim"
    program = os.environ.get("VELMARIS_SIM", str(default))

    def run(args, trace_path=None):
        extra = ["--trace", str(trace_path)] if trace_path else []
        done = subprocess.run([program, *args, *extra, "--quiet"], capture_output=True,
                              text=True, check=True)
        return json.loads(done.stdout)

    return run


def relative_error(a, b):
    """L2 distance of b from a over the norm of a; document nulls read as NaN, equal to NaN."""
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    assert a.shape == b.shape
    assert np.array_equal(np.isnan(a), np.isnan(b))
    a, b = a[~np.isnan(a)], b[~np.isnan(b)]
    norm = np.linalg.norm(a)
    return np.linalg.norm(a - b) / norm if norm else np.linalg.norm(b)
