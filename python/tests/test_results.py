import numpy as np
import pytest
import velmaris


@pytest.mark.parametrize("keywords", [dict(grid=256, z=3200),
                                      dict(grid=256, half_angle=22, z=1500, model="refined")])
def test_the_field_magnitude_is_the_profile(keywords):
    result = velmaris.exec_z(velmaris.Parameters(**keywords))
    field = result.field
    n = field.shape[0]
    assert field.shape == (n, n) and field.dtype == np.complex128
    # The run's own grid, not a copy.
    assert not field.flags.owndata
    centre = np.abs((field[n // 2] + field[n // 2 - 1]) / 2)
    # Both halve the same sums; hypot and sqrt of the squares differ in the last bit at most.
    np.testing.assert_allclose(centre, result.profile, rtol=1e-15, atol=0)
    pitch = result.params.full_width / n
    np.testing.assert_allclose(result.x, (np.arange(n) - (n - 1) / 2) * pitch, rtol=0,
                               atol=1e-12)


def test_complex_rows_are_the_trace_image():
    result = velmaris.trace_z(velmaris.Parameters(grid=256, height_reso=20), complex_rows=True)
    assert result.complex_rows.shape == result.image.shape == (20, 256)
    np.testing.assert_allclose(np.abs(result.complex_rows), result.image, rtol=1e-15, atol=0)
    assert velmaris.trace_z(velmaris.Parameters(grid=256, height_reso=20)).complex_rows is None


def test_a_result_outlives_its_run():
    field = velmaris.exec_z(velmaris.Parameters(grid=256)).field
    expected = field.copy()
    for _ in range(3):
        velmaris.exec_z(velmaris.Parameters(grid=256, z=100))
    # The grid went to no later run.
    assert np.array_equal(field, expected)


def test_progress_reaches_every_row():
    seen = []
    velmaris.trace_z(velmaris.Parameters(grid=256, height_reso=30),
                     progress=lambda done, total, text: seen.append((done, total, text)))
    rows = [(done, total) for done, total, text in seen if total == 30]
    assert rows and rows[-1] == (30, 30)
    assert all(a[0] <= b[0] for a, b in zip(rows, rows[1:]))
    assert seen[-1][2] == "Propagating through the medium..."


def test_a_callback_that_raises_stops_the_run():
    def stop(done, total, text):
        raise LookupError("enough")

    with pytest.raises(LookupError, match="enough"):
        velmaris.trace_z(velmaris.Parameters(grid=256, height_reso=2000), progress=stop)
    assert np.isfinite(velmaris.exec_z(velmaris.Parameters(grid=256)).metrics["peak_height"])
