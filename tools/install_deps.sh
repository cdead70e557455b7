#!/usr/bin/env bash
# Installs, on Debian 12, the packages that the build and the tests need
# (quietly, and only those that are missing).
set -euo pipefail
# clang and libomp-dev build the fuzzer; libgtest-dev brings the GoogleTest
# sources that the arm64 build compiles; libbenchmark-dev is for the benchmarks.
packages=(cmake ninja-build g++ clang libomp-dev libgtest-dev libbenchmark-dev libpng-dev
  default-jdk-headless junit5 g++-aarch64-linux-gnu qemu-user)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
