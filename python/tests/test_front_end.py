import json

import numpy as np
import pytest
import velmaris
from conftest import relative_error

METRICS = ["peak_height", "beam_radius", "power_density_ratio", "axis_peak", "peak_maximum",
           "beam_width"]

# The same run from the front end's options and from keywords. The plans are measured, so the
# two processes may round the transforms' last bits differently: 1e-12 allows that and nothing
# more (a wrong medium, factor or depth moves the metrics by percents).
EXEC_CASES = {
    "flat": (["--grid", "256", "--z", "2000"], dict(grid=256, z=2000)),
    "cap": (["--grid", "256", "--half-angle", "22", "--z", "1500"],
            dict(grid=256, half_angle=22, z=1500)),
    "two media": (["--grid", "256", "--z", "3200", "--attenuation"],
                  dict(grid=256, z=3200, attenuation=True)),
    "refined": (["--grid", "256", "--half-angle", "22", "--z", "2950", "--model", "refined"],
                dict(grid=256, half_angle=22, z=2950, model="refined")),
}


def dict_metrics(record):
    return [np.nan if record[k] is None else record[k] for k in METRICS]


@pytest.mark.parametrize("case", EXEC_CASES)
def test_exec_z_equals_the_front_end(case, sim):
    args, keywords = EXEC_CASES[case]
    document = sim(["exec-z", *args])
    result = velmaris.exec_z(velmaris.Parameters(**keywords))
    assert relative_error(dict_metrics(document), dict_metrics(result.metrics)) < 1e-12
    assert relative_error(document["profile"], result.profile) < 1e-12
    assert np.array_equal(document["profile_x"], result.x)
    assert document["d2"] == result.d2
    assert document["warnings"] == list(result.warnings)


TRACE_CASES = {
    "flat": (["--grid", "256", "--height-reso", "24"], dict(grid=256, height_reso=24)),
    "refined cap": (["--grid", "256", "--height-reso", "24", "--half-angle", "22", "--model",
                     "refined"], dict(grid=256, height_reso=24, half_angle=22, model="refined")),
}


@pytest.mark.parametrize("case", TRACE_CASES)
def test_trace_z_equals_the_front_end(case, sim, tmp_path):
    args, keywords = TRACE_CASES[case]
    document = sim(["trace-z", *args], trace_path=tmp_path / "trace.npy")
    result = velmaris.trace_z(velmaris.Parameters(**keywords))
    assert relative_error(np.load(tmp_path / "trace.npy"), result.image) < 1e-12
    assert np.array_equal([row["z"] for row in document["rows"]], result.z)
    assert [row["z"] for row in result.rows] == list(result.z)
    front = np.array([dict_metrics(row) for row in document["rows"]])
    ours = np.array([dict_metrics(row) for row in result.rows])
    assert relative_error(front, ours) < 1e-12
    assert relative_error(document["profile"], result.profile) < 1e-12


def test_a_failed_run_raises_the_programs_message(sim):
    # λ2 close to λ1 opens the critical cone wider than the grid.
    params = velmaris.Parameters(grid=256, lambda2=16)
    for run in (velmaris.exec_z, velmaris.trace_z):
        with pytest.raises(RuntimeError, match=r"^0:Critical angle is out of range\.$"):
            run(params)


def test_a_result_document_reads_back_as_its_inputs(sim, tmp_path):
    args, keywords = EXEC_CASES["refined"]
    path = tmp_path / "result.json"
    path.write_text(json.dumps(sim(["exec-z", *args])))
    assert velmaris.Parameters.from_file(path) == velmaris.Parameters(**keywords)
