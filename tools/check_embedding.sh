#!/usr/bin/env bash
# Builds the library the two ways an app's native build takes it, and reads
# samples/panel_125.png through each: tests/embedding/subdirectory pulls the
# sources in with add_subdirectory; tests/embedding/package uses the
# installed package (find_package), with the library's build folder removed
# first so that only the installed files serve. The package consumer also
# compiles every installed header on its own.
#
#   tools/check_embedding.sh [folder]     (default build-embedding)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${JAVA_HOME:-}" ] && command -v javac >/dev/null; then
  JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
  export JAVA_HOME
fi
jobs=${QUILN_JOBS:-$(nproc)}
out=$(mkdir -p "${1:-build-embedding}" && cd "${1:-build-embedding}" && pwd)
sample=$PWD/samples/panel_125.png
expected=12.5

check_reading() {  # how, program
  local reading
  reading=$("$2" "$sample")
  echo "$1: $reading"
  [ "$reading" = "$expected" ] || { echo "$1: expected \"$expected\""; exit 1; }
}

rm -rf "$out/subdirectory" "$out/library" "$out/prefix" "$out/package"

cmake -S tests/embedding/subdirectory -B "$out/subdirectory" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/subdirectory" -j "$jobs"
check_reading add_subdirectory "$out/subdirectory/read_sample"

cmake -S . -B "$out/library" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILN_BUILD_TESTS=OFF -DQUILN_BUILD_JAVA=OFF \
  -DCMAKE_INSTALL_PREFIX="$out/prefix" >/dev/null
cmake --build "$out/library" -j "$jobs"
cmake --install "$out/library" >/dev/null
rm -rf "$out/library"
cmake -S tests/embedding/package -B "$out/package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$out/prefix" >/dev/null
cmake --build "$out/package" -j "$jobs"
check_reading find_package "$out/package/read_sample"
