#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need. The only place that knows the list.
# Skips apt-get entirely when everything is already installed.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake pkg-config
  # Vulkan loader, headers (with the C++ bindings), the software driver and the validation layer
  libvulkan-dev vulkan-validationlayers mesa-vulkan-drivers vulkan-tools
  # window, physics, model import, shader compilers, maths, settings, texture compression
  libglfw3-dev libbullet-dev libassimp-dev glslang-dev glslang-tools libshaderc-dev libglm-dev libinih-dev libstb-dev
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev valgrind time
  # sampling profiler for the benchmark's profiles (software clock events work where counters do not)
  linux-perf
  # virtual X server and input for the headless runs and window tests
  xvfb xauth xdotool x11-utils
  # house checks: formatting, static analysis, the architecture picture
  clang-format clang-tidy graphviz
)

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
