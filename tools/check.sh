#!/usr/bin/env bash
# Builds and runs every test: the plain build, an ASan + UBSan build, the
# cross build for 64-bit Arm under qemu (with an arm64 JVM for the Java
# tests), a bounded fuzzing run and a leak check of the frame path; the
# sanitizer build also makes every allocation of a frame-path call fail in
# turn.
# Exit status is non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${JAVA_HOME:-}" ] && command -v javac >/dev/null; then
  JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
  export JAVA_HOME
fi
jobs=$(nproc)
# Short fuzzing and leak runs by default; CI may ask for more.
fuzz_seconds=${QUILN_FUZZ_SECONDS:-180}

step() { printf '\n=== %s\n' "$*"; }

run_suite() {  # build dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
}

step "plain build"
run_suite build -DCMAKE_BUILD_TYPE=Release

step "AddressSanitizer + UndefinedBehaviorSanitizer, with allocation failures injected"
# The fault injection only numbers the allocations (one atomic increment
# each) until a test arms it; its out-of-memory test runs in this build.
run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILN_SANITIZE=ON -DQUILN_FAULT_INJECTION=ON

step "64-bit Arm under qemu"
java_arm64=$(bash tools/arm64_root.sh build-arm64/jre | tail -n 1)
arm_root=$PWD/build-arm64/jre/root
arm_lib=$arm_root/usr/lib/aarch64-linux-gnu
# The test programs find the fetched libpng through their rpath; an old-style
# rpath also serves libpng's own need of libz, which a runpath would not.
run_suite build-arm64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DQUILN_GTEST_SOURCE=/usr/src/googletest \
  -DPNG_LIBRARY="$arm_lib/libpng16.so" -DPNG_PNG_INCLUDE_DIR="$arm_root/usr/include" \
  -DZLIB_LIBRARY="$arm_root/lib/aarch64-linux-gnu/libz.so.1" -DZLIB_INCLUDE_DIR="$arm_root/usr/include" \
  -DCMAKE_EXE_LINKER_FLAGS=-Wl,--disable-new-dtags \
  -DJAVA_INCLUDE_PATH="$JAVA_HOME/include" -DJAVA_INCLUDE_PATH2="$JAVA_HOME/include/linux" \
  -DJAVA_AWT_INCLUDE_PATH="$JAVA_HOME/include" "-DQUILN_JAVA_CMD=$java_arm64"

step "same readings on x86-64 and arm64, with any number of threads"
# Both builds read the rendered frames, and the real ones when ../shared is
# there, with 1, 2 and 4 threads; every digest must agree byte for byte.
host_digest=$(build/tests/quiln_frame_digest ../shared | tail -n 1)
echo "x86-64: $host_digest"
for threads in 1 2 4; do
  for build in host arm64; do
    if [ $build = host ]; then
      digest=$(OMP_NUM_THREADS=$threads build/tests/quiln_frame_digest ../shared | tail -n 1)
    else
      digest=$(OMP_NUM_THREADS=$threads qemu-aarch64 -L /usr/aarch64-linux-gnu \
        build-arm64/tests/quiln_frame_digest ../shared | tail -n 1)
    fi
    echo "$build, $threads threads: $digest"
    [ "$digest" = "$host_digest" ] || { echo "the readings differ from the host's"; exit 1; }
  done
done

step "leak check of the frame path (LeakSanitizer, 200 calls)"
ASAN_OPTIONS=detect_leaks=1 build-asan/tests/quiln_leak_check 200

step "fuzzing the frame path for ${fuzz_seconds} s"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILN_BUILD_FUZZ=ON \
  -DQUILN_BUILD_TESTS=OFF -DQUILN_BUILD_JAVA=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_frame_path
rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus && cp fuzz/corpus/* build-fuzz/corpus/
OMP_NUM_THREADS=1 build-fuzz/fuzz/fuzz_frame_path -max_total_time="$fuzz_seconds" -timeout=60 -rss_limit_mb=4096 \
  -max_len=80000 -print_final_stats=1 build-fuzz/corpus fuzz/corpus 2>&1 | tail -n 15
step "all checks passed"
