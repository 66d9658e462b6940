import pytest
import velmaris

# Each bad input names its field, in the words of the front end's parameter files.
BAD = [
    (dict(diameter=20000), r'field "diameter": 20000 is out of range \[10, 10000\]'),
    (dict(z1=0.4), r'field "z1": 0.4 is out of range \[1, 10000\]'),
    (dict(lambda1="15"), r'field "lambda1": a number is expected, not string'),
    (dict(lambda1=[15]), r'field "lambda1": a number is expected, not an array'),
    (dict(attenuation=1), r'field "attenuation": true or false is expected, not number'),
    (dict(grid=300), r'field "grid": 300 is not a grid size'),
    (dict(transducer="round"), r'field "transducer": "flat" or "cap" is expected'),
    (dict(model="exact"), r'field "model": "specified" or "refined" is expected'),
    (dict(speed=3), r'field "speed": unknown field'),
    (dict(z1=object()), r'field "z1": a value of type object is not a parameter value'),
    (dict(full_width=2400), r"full_width 2400 must be larger than diameter 2400"),
    (dict(z1=1000, z=2000), r"z 2000 lies below the bottom of medium 2: .* = 1300"),
]


@pytest.mark.parametrize("keywords,message", BAD, ids=[m[:30] for _, m in BAD])
def test_bad_keywords_raise_naming_the_field(keywords, message):
    with pytest.raises(ValueError, match=message):
        velmaris.Parameters(**keywords)


def test_a_bad_depth_of_a_run_raises_before_it_runs():
    with pytest.raises(ValueError, match=r"z 3300.01 lies below the bottom of medium 2"):
        velmaris.exec_z(velmaris.Parameters(), z=3300.01)


def test_a_bad_file_raises_naming_file_and_field(tmp_path):
    path = tmp_path / "bad.json"
    path.write_text('{"parameters_version": 1, "z2": -5}')
    with pytest.raises(ValueError, match=r'bad\.json: field "z2": -5 is out of range'):
        velmaris.Parameters.from_file(path)
    with pytest.raises(FileNotFoundError):
        velmaris.Parameters.from_file(tmp_path / "missing.json")


def test_values_are_taken_as_the_window_holds_them():
    params = velmaris.Parameters(z1=1000, lambda1=15.004, half_angle=30)
    assert params.lambda1 == 15.0  # two decimals, as its box
    assert params.z == 1300  # no depth given: the bottom of the media, as the window drops it
    assert params.transducer == "cap"  # a half-angle makes a cap, as --half-angle does
    assert params.replace(model="refined").replace(z=10).model == "refined"


def test_a_saved_file_reads_back_equal(tmp_path):
    params = velmaris.Parameters(grid=1024, half_angle=22.5, attenuation=True, z=1234.56,
                                 method="numerical-integration", model="refined")
    path = tmp_path / "p.json"
    path.write_text(params.to_json())
    assert velmaris.Parameters.from_file(path) == params
    assert velmaris.Parameters.from_file(path) != velmaris.Parameters()
    assert repr(velmaris.Parameters(grid=256)) == "velmaris.Parameters(grid=256)"
