#!/usr/bin/env bash
# Installs what is missing, builds, and runs the window (run) or every test (test).
# Idempotent: a second call with nothing changed only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ make cmake pkg-config qt6-base-dev libfftw3-dev libgtest-dev libbenchmark-dev
          fonts-ipafont-gothic fonts-dejavu-core xdg-utils clang-format)
jobs=$(nproc)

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
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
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

sanitized_ctest() { # runs a sanitizer build's tests, showing everything only when one fails
    local log
    log=$(mktemp)
    if ctest "$@" --output-on-failure --timeout 900 >"$log" 2>&1; then
        tail -n 3 "$log"
    else
        cat "$log"
        return 1
    fi
}

case "${1:-}" in
run)
    install_missing
    build build/release
    exec build/release/src/velmaris
    ;;
test)
    install_missing
    echo "== format"
    git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' \
        | xargs -r clang-format --dry-run --Werror
    echo "== build"
    build build/release
    echo "== address and undefined-behaviour sanitizers (Qt-free tests)"
    build build/asan -DVELMARIS_SANITIZE=address -- test_companion test_beam test_sim test_run
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        sanitized_ctest --test-dir build/asan -j "$jobs" -R '^(companion|beam|sim|run)\.'
    echo "== thread sanitizer (worker facility)"
    build build/tsan -DVELMARIS_SANITIZE=thread -- test_companion test_run
    TSAN_OPTIONS=halt_on_error=1 \
        sanitized_ctest --test-dir build/tsan -j "$jobs" -R '^(companion\.KivThread|run\.)'
    echo "== tests"
    ctest --test-dir build/release -j "$jobs" --output-on-failure
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
