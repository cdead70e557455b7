#!/usr/bin/env bash
# Fetches Debian's arm64 Java runtime and PNG library (for the tests that
# read real frames) into a folder of the build, without
# touching the host's packages: a private APT configuration (its own sources
# list for arm64, state and cache) downloads the packages, dpkg-deb unpacks
# them, and absolute symlinks inside are made to point into the folder.
# Prints the command that starts that java under qemu.
#
#   tools/arm64_root.sh <folder>     (the packages land in <folder>/root)
set -euo pipefail
dest=$(mkdir -p "$1" && cd "$1" && pwd)
root=$dest/root
apt_dir=$dest/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/prefs" "$root"
: > "$apt_dir/status"

# The host's own Debian sources, limited to arm64.
sources=$apt_dir/arm64.sources
: > "$sources"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  grep -q -i '^URIs:.*debian' "$f" || continue
  awk '/^Types:/ { print; print "Architectures: arm64"; next } /^Architectures:/ { next } { print }' "$f" >> "$sources"
  echo >> "$sources"
done
list=$apt_dir/arm64.list
: > "$list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}/deb [arch=arm64] /p' /etc/apt/sources.list >> "$list"
fi
cp "$sources" "$apt_dir/parts/" 2>/dev/null || true

apt_opts=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$apt_dir/prefs"
  -o "Dir::State=$apt_dir" -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::State::status=$apt_dir/status"
  -o "Dir::Cache=$apt_dir/cache" -o "APT::Architecture=arm64" -o "APT::Architectures::=arm64"
  -o "Debug::NoLocking=1" -qq)

java=$(find "$root" -path '*/bin/java' -type f 2>/dev/null | head -n 1 || true)
if [ -z "$java" ]; then
  apt-get "${apt_opts[@]}" update
  # APT's download user cannot write here; as root the download runs unsandboxed.
  (cd "$apt_dir/cache/archives" && apt-get "${apt_opts[@]}" -o APT::Sandbox::User=root \
    download openjdk-17-jre-headless:arm64 zlib1g:arm64 zlib1g-dev:arm64 libpng16-16:arm64 libpng-dev:arm64)
  for deb in "$apt_dir"/cache/archives/*.deb; do dpkg-deb -x "$deb" "$root"; done
  # Absolute links (to /etc/java-17-openjdk and the like) must stay inside the folder.
  find "$root" -type l | while read -r link; do
    target=$(readlink "$link")
    case "$target" in /*) ln -sfn "$root$target" "$link" ;; esac
  done
  java=$(find "$root" -path '*/bin/java' -type f | head -n 1)
fi
echo "qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=$root/lib/aarch64-linux-gnu:$root/usr/lib/aarch64-linux-gnu $java"
