#!/usr/bin/env bash
# Textured frames (noise, checkerboards, dots, grids, diagonal lines, ...)
# must not cost out of all proportion to their size: one pass of
# bench_textured at 640 x 480 and 1920 x 1080, one thread, processor time,
# fails when a frame takes more than 40 times the meter of its size in the
# same run, or more than 20 times its own 640 x 480 time at 1920 x 1080
# (6.75 times the pixels). Today's worst are about 22 and 10.5 times; the
# quadratic sort gave up to 840 and 52 times. The tests named ...InOneGo
# are the exact guard of each search; this one watches the whole path.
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
  --max-ratio 40 --max-growth 20
