import os
import signal
import threading
import time

import numpy as np
import pytest
import velmaris


def interrupt_when(condition):
    """A progress callback that, once condition holds for (done, total, text), has another
    thread send this process SIGINT, as a terminal's Ctrl+C arrives while the run computes;
    and the times it was sent."""
    started, sent = [], []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    def progress(done, total, text):
        if not started and condition(done, total, text):
            started.append(True)
            threading.Thread(target=send).start()

    return progress, sent


# Ctrl+C in the middle of a long run: KeyboardInterrupt within 0.2 s, and the next run works.
CASES = {
    "trace rows": (velmaris.trace_z, dict(grid=1024),
                   lambda done, total, text: total == 500 and done >= 3),
    "cap source": (velmaris.exec_z, dict(grid=1024, half_angle=22, transducer_method="integration"),
                   lambda done, total, text: total > 0 and done >= 2),
}


@pytest.mark.parametrize("case", CASES)
def test_ctrl_c_stops_a_run_at_once(case):
    before = velmaris.exec_z(velmaris.Parameters(grid=256)).metrics
    run, keywords, condition = CASES[case]
    progress, sent = interrupt_when(condition)
    with pytest.raises(KeyboardInterrupt):
        run(velmaris.Parameters(**keywords), progress=progress)
    assert sent and time.monotonic() - sent[0] < 0.2
    after = velmaris.exec_z(velmaris.Parameters(grid=256)).metrics
    assert np.allclose(list(after.values()), list(before.values()), rtol=1e-12, equal_nan=True)
