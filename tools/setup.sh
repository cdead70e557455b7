#!/usr/bin/env bash
# On a fresh Debian 12 machine (as root): installs what the build needs,
# builds the library and the Java classes, and reads the shipped sample frame
# through a real Java VM.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
if [ -z "${JAVA_HOME:-}" ]; then
  JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
  export JAVA_HOME
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
java -Djava.library.path=build -cp build/java/quiln.jar com.qor.vantrel.ReadFrame "${1:-samples/panel_125.png}"
