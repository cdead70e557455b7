#!/usr/bin/env bash
# Textured frames (noise, checkerboards, dots, grids, diagonal lines, ...)
# must not cost out of all proportion to an ordinary meter frame of the same
# size: one pass of bench_textured at 640 x 480 and 1920 x 1080, one thread,
# fails when any frame takes more than 25 times the meter of its size in
# the same run. Today's worst is about 10 times; a step whose cost grows
# faster than the frame gave 30 to 900 times at these sizes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${JAVA_HOME:-}" ] && command -v javac >/dev/null; then
  JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
  export JAVA_HOME
fi
dir=${1:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILN_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target bench_textured
OMP_NUM_THREADS=1 OMP_WAIT_POLICY=passive "$dir/bench/bench_textured" --sizes 640x480,1920x1080 --reps 3 \
  --max-ratio 25
