import os

import velmaris


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_memory_of_many_runs_stays_flat():
    params = velmaris.Parameters(grid=256)
    for _ in range(10):  # plans, pools and the allocator's arenas settle
        velmaris.exec_z(params)
    start = resident_bytes()
    for _ in range(100):
        velmaris.exec_z(params)
    # One N = 256 grid is 1 MB: a field, spectrum or pool kept per run would add 100 MB.
    assert resident_bytes() - start < 16 << 20
