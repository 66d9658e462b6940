import velmaris


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def test_memory_of_many_runs_stays_flat():
    params = velmaris.Parameters(grid=256)
    for _ in range(10):  # plans, pools and the allocator's arenas settle
        velmaris.exec_z(params)
    start = resident_bytes()
    for _ in range(100):
        velmaris.exec_z(params)
    # One N = 256 field is 1 MB: a grid kept per run would grow by 100 MB, a leaked profile or
    # dict would not show, an engine's spectra and pools would.
    assert resident_bytes() - start < 16 << 20
