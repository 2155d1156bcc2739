#!/usr/bin/env bash
# Installs the Debian packages the project needs. The only place that knows the lists.
#   bash scripts/setup.sh game   what building and running the game needs (scripts/run.sh)
#   bash scripts/setup.sh        that, plus what testing, analysing, packaging and benchmarking need
# Skips apt-get entirely when everything is already installed.
set -euo pipefail

game_packages=(
  # build tools
  build-essential cmake pkg-config
  # Vulkan loader and headers (with the C++ bindings) and the software driver for machines without a GPU
  libvulkan-dev mesa-vulkan-drivers
  # window, physics, model import, shader compilers, maths, the overlay's interface, the icon's PNG, the
  # screenshots' PNG encoder
  libglfw3-dev libbullet-dev libassimp-dev glslang-dev glslang-tools libshaderc-dev libglm-dev
  libimgui-dev libstb-dev libpng-dev
  # sound: OpenAL Soft plays the effects, libsndfile reads them
  libopenal-dev libsndfile1-dev
  # the model library's link interface names libz.so, which its -dev package does not bring
  zlib1g-dev
  # virtual X server for the headless first frame on a machine without a display
  xvfb xauth x11-utils
)
test_packages=(
  # the validation layer that checks every GPU test, and vkcube for the benchmark
  vulkan-validationlayers vulkan-tools
  # tests, benchmarks, fuzzing; the second compiler with its sanitizers
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev valgrind time
  # the stop sweep's listing of the files a run opens
  strace
  # the test command's build: a build tool that keeps both cores busy, a compiler cache, a fast linker
  ninja-build ccache mold
  # line and branch coverage (scripts/coverage.sh)
  gcovr
  # frame-time pictures (plot, well-formedness check, PNG for viewing), heap profiler for the soak measurement
  gnuplot-nox libxml2-utils librsvg2-bin heaptrack
  # sampling profiler for the benchmark's profiles (software clock events work where counters do not)
  linux-perf
  # input for the window tests, and the connection's XCB side for the lost-display test
  xdotool libx11-xcb-dev
  # house checks: formatting, static analysis, the architecture picture
  clang-format clang-tidy graphviz
  # the package and its checkers
  dpkg-dev lintian desktop-file-utils appstream man-db
)

case "${1:-all}" in
  game) packages=("${game_packages[@]}") ;;
  all) packages=("${game_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: bash scripts/setup.sh [game|all]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
