#!/usr/bin/env bash
# Builds the Windows DLL and packs it with the settings panel and the install note into
# dist/Tetrafix-<version>-win64.zip.
# Run scripts/test.sh first: this script only builds and packs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset windows
cmake --build --preset windows --target Tetrafix

version="$(sed -n 's/^project(Tetrafix VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package.sh: no project version in CMakeLists.txt" >&2; exit 1; }
zip_path="$PWD/dist/Tetrafix-$version-win64.zip"

stage="$(mktemp -d)"
trap 'rm -rf -- "$stage"' EXIT
mkdir "$stage/Tetrafix"
cp build/windows/Tetrafix.aex "panel/Tetrafix Settings.jsx" "$stage/Tetrafix/"
# Windows line ends, for Notepad.
sed 's/$/\r/' docs/INSTALL.txt >"$stage/Tetrafix/INSTALL.txt"

mkdir -p dist
rm -f -- "$zip_path"
(cd "$stage" && zip -q -r -X "$zip_path" Tetrafix)
echo "$zip_path"
