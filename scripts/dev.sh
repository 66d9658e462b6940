#!/usr/bin/env bash
# Installs what is missing, builds, and runs the window (run) or every test (test).
# Idempotent: a second call with nothing changed only checks, rebuilds nothing and reruns tests.
# VELMARIS_BUILD_DIR puts the build trees elsewhere (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

# qt6-base-dev brings Qt Widgets, Gui and Test, and libqt6gui6 the xcb and
# offscreen platforms. The fonts are the manuals' (DejaVu Sans, IPAGothic); xdg-utils opens
# the manual from the Help menu. libqcustomplot2.1-qt6 is the Qt 6 build of the plot window's
# library (its -dev package also pulls in the Qt 5 build, which nothing links). The Python
# module is built with pybind11-dev and python3-dev for Debian's python3, and its tests need
# python3-numpy and python3-pytest.
packages=(g++ make cmake pkg-config git qt6-base-dev libfftw3-dev libgtest-dev libbenchmark-dev
          libqcustomplot-dev libqcustomplot2.1-qt6 fonts-ipafont-gothic fonts-dejavu-core
          xdg-utils clang-format pybind11-dev python3-dev python3-numpy python3-pytest)
jobs=$(nproc)
root=${VELMARIS_BUILD_DIR:-build}

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [[ $(id -u) -eq 0 ]] || sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"
    fi
}

build() { # build DIR [cmake options...] -- [targets...]
    local dir=$1; shift
    local options=() targets=()
    while (($#)) && [[ $1 != -- ]]; do options+=("$1"); shift; done
    (($#)) && shift
    targets=("$@")
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
    if ((${#targets[@]})); then
        cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$jobs"
    fi
}

sources() { # our C++ files: the committed ones in a git checkout, else all
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'docs/*.cpp' \
            'python/*.cpp' 'python/*.h'
    else
        find src tests bench docs python -name '*.cpp' -o -name '*.h'
    fi
}

sanitized_ctest() { # runs a sanitizer build's tests, showing everything only when one fails
    local log
    log=$(mktemp)
    if "$@" --output-on-failure --timeout 900 >"$log" 2>&1; then
        tail -n 3 "$log"
    else
        cat "$log"
        return 1
    fi
}

case "${1:-}" in
run)
    install_missing
    build "$root/release" -- velmaris
    if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-} ]]; then
        echo "No display found (DISPLAY is not set): run this from a desktop session," >&2
        echo "or under a virtual one, e.g. xvfb-run bash scripts/dev.sh run." >&2
    fi
    exec "$root/release/src/velmaris"
    ;;
test)
    install_missing
    echo "== format"
    sources | xargs -r clang-format --dry-run --Werror
    echo "== build"
    # The Python module is part of the test: a missing pybind11 fails here, not silently.
    build "$root/release" -DVELMARIS_PYTHON=ON
    echo "== address and undefined-behaviour sanitizers (Qt-free tests)"
    build "$root/asan" -DVELMARIS_SANITIZE=address -- test_companion test_beam test_sim test_run test_io
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        sanitized_ctest ctest --test-dir "$root/asan" -j "$jobs" -R '^(companion|beam|sim|run|io)\.'
    echo "== thread sanitizer (worker facility and worker bodies)"
    build "$root/tsan" -DVELMARIS_SANITIZE=thread -- test_companion test_run
    # Without address-space randomisation: kernels with many random mmap bits break TSan's
    # fixed memory layout.
    TSAN_OPTIONS=halt_on_error=1 \
        sanitized_ctest setarch "$(uname -m)" -R \
        ctest --test-dir "$root/tsan" -j "$jobs" -R '^(companion\.(KivThread|LanesAhead|SideBySide)|run\.)'
    echo "== tests"
    # Every test of the release tree, the Python module's pytest suite (python.pytest) among them.
    ctest --test-dir "$root/release" -j "$jobs" --output-on-failure
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
