#!/usr/bin/env bash
# Builds the Debian package of the game from build/ (building the game first if it is not built yet) and prints
# the package's path as its last line: build/package/taldor_<version>_amd64.deb.
# Nothing is compiled for it that the game's own build does not compile: the package is the installed
# build, its executable stripped, with the manual page, the changelog and the control file added here.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TALDOR_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" game >/dev/null

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
architecture="$(dpkg --print-architecture)"
changelog_version="$(sed -n '1s/^taldor (\([^)]*\)).*/\1/p' "$root/packaging/changelog")"
if [ "$changelog_version" != "$version" ]; then
  echo "package: packaging/changelog starts at version '$changelog_version', the project is at '$version'" >&2
  exit 1
fi
# Reproducible archives: every file's time is the newest changelog entry's.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$root/packaging/changelog" | head -n 1)" +%s)}"

work="$build/package"
stage="$work/root"
rm -rf "$stage"
mkdir -p "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
game="$stage/usr/lib/games/taldor/taldor"
# As Debian's own packaging strips: no debugging symbols, no compiler comments.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$game"

doc="$stage/usr/share/doc/taldor"
gzip -9n <"$root/packaging/changelog" >"$doc/changelog.gz"
mkdir -p "$stage/usr/share/man/man6"
bash "$root/scripts/make-manpage.sh" "$game" "$work/taldor.6"
gzip -9n <"$work/taldor.6" >"$stage/usr/share/man/man6/taldor.6.gz"

# Owner root (dpkg-deb --root-owner-group), the usual modes whatever the umask was.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$game"

# The shared libraries' packages, as dpkg-shlibdeps finds them, and a Vulkan driver to run on.
mkdir -p "$work/debian"
printf 'Source: taldor\n\nPackage: taldor\nArchitecture: any\n' >"$work/debian/control"
shlibs="$(cd "$work" && dpkg-shlibdeps -O "${game#"$work/"}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || { echo "package: dpkg-shlibdeps found no shared libraries for $game" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
installed_size="$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: taldor
Version: $version
Architecture: $architecture
Maintainer: The TALDOR developers <developers@taldor.example>
Installed-Size: $installed_size
Depends: $shlibs, mesa-vulkan-drivers | vulkan-icd
Section: games
Priority: optional
Description: real-time 3D action game in a lightmapped arena
 Walk and jump a sphere through a closed arena, look around with the mouse and
 fire a physics-driven bullet at the ten targets that bounce around you. A shot
 that reaches a target switches it off; a target that reaches you ends the game.
 .
 The arena is lit by a lightmap that the game bakes on the graphics card when
 it starts. The game renders with Vulkan; a free fly camera and an orbit camera
 show the scene from anywhere.
CONTROL
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

package="$work/taldor_${version}_${architecture}.deb"
rm -f "$package"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "$package"
