import os
import signal
import threading
import time

import numpy as np
import pytest
import velmaris

# A 2 mm bowl of 30° at 50 MHz over fused silica in water: quick, and with a Rayleigh wave.
LENS = dict(frequency=50, diameter=2000, half_angle=30)
STACK = [{"material": "water", "thickness": 2500},
         {"material": "fused-silica", "thickness": 1000}]
LAYER_ARGS = ["--layer", "water,thickness=2500", "--layer", "fused-silica,thickness=1000"]
LENS_ARGS = ["--frequency", "50", "--diameter", "2000", "--half-angle", "30"]


# The module runs the front end's computation: the same document, bit for bit, from keywords.
def test_vz_equals_the_front_end(sim):
    document = sim(["vz", *LENS_ARGS, *LAYER_ARGS, "--z-to", "2000", "--steps", "400"])
    result = velmaris.vz(velmaris.Parameters(**LENS), STACK, z_to=2000, steps=400)
    for name in ("z", "v_magnitude", "v_phase", "v_db"):
        assert isinstance(result[name], np.ndarray)
        assert np.array_equal(result[name], document[name]), name
    for name in ("rayleigh_speed", "rayleigh_speed_uncertainty", "period", "focal_distance"):
        assert result[name] == document[name], name
    assert result["rayleigh_speed"] is not None


def test_ascan_equals_the_front_end(sim):
    args = ["ascan", "--frequency", "20", "--frequencies", "32", *LAYER_ARGS]
    document = sim(args)
    result = velmaris.ascan(velmaris.Parameters(frequency=20), STACK, frequencies=32)
    for name in ("t", "signal", "envelope"):
        assert np.array_equal(result[name], document[name]), name
    assert result["echoes"] == document["echoes"]
    pulse = {"frequency": [10, 20, 30], "amplitude": [0, 1, 0]}
    given = velmaris.ascan(velmaris.Parameters(frequency=20), STACK, frequencies=32, pulse=pulse)
    assert given["pulse"] == "given"


# A progress callback hears the frequencies done, the last call at all of them.
def test_ascan_reports_its_frequencies():
    calls = []
    velmaris.ascan(velmaris.Parameters(frequency=20), STACK, frequencies=32,
                   progress=lambda done, total, text: calls.append((done, total, text)))
    assert calls and calls[-1] == (32, 32, "A-scan: frequencies")
    assert all(0 <= done <= total == 32 for done, total, _ in calls if total)


# Bad input raises ValueError with the front end's words, naming the keyword or field.
@pytest.mark.parametrize("run, message", [
    (lambda: velmaris.vz(velmaris.Parameters(), z_from=10, z_to=5), "must exceed"),
    (lambda: velmaris.vz(velmaris.Parameters(), steps=0), r"steps 0 is out of range"),
    (lambda: velmaris.ascan(velmaris.Parameters(), frequencies=1), "frequencies 1 is out of range"),
    (lambda: velmaris.ascan(velmaris.Parameters(), bandwidth=5, pulse={"frequency": [1, 2],
                                                                       "amplitude": [1, 1]}),
     "contradicts"),
    (lambda: velmaris.ascan(velmaris.Parameters(), pulse={"frequency": [1, 2]}),
     "needs \"frequency\" and \"amplitude\""),
    (lambda: velmaris.vz(velmaris.Parameters(), [{"material": "water", "thickness": 1},
                                                 {"material": "gold"}]), "thickness"),
])
def test_bad_input_names_itself(run, message):
    with pytest.raises(ValueError, match=message):
        run()


# Ctrl+C during a cap's A-scan (minutes at 100 MHz) raises KeyboardInterrupt within 0.2 s, and
# the next run works.
def test_ctrl_c_stops_an_ascan_at_once():
    sent = []

    def send():
        time.sleep(0.3)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=send).start()
    with pytest.raises(KeyboardInterrupt):
        velmaris.ascan(velmaris.Parameters(half_angle=22))
    assert sent and time.monotonic() - sent[0] < 0.2
    assert velmaris.vz(velmaris.Parameters(), steps=10)["z"].size == 11
