#!/usr/bin/env bash
# Cross-builds Prevadel for Windows x86-64 (Release) in build-win/ and packs
# dist/prevadel-<version>-win64.zip. Prints the zip's path on stdout.
#   PREVADEL_WIN_TESTS=ON   also build the Windows test programs (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$(scripts/windows-deps.sh)"
tests="${PREVADEL_WIN_TESTS:-OFF}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake \
  -DPREVADEL_WIN_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DPREVADEL_BUILD_TESTS="$tests" \
  "${launcher[@]}" >&2
cmake --build build-win -j"${PREVADEL_WIN_JOBS:-$(nproc 2>/dev/null || echo 2)}" >&2

version="$(sed -n 's/^project(prevadel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="prevadel-$version-win64"
stage="build-win/zip/$name"
rm -rf build-win/zip
mkdir -p "$stage/bin" "$stage/lib" dist
# The programs without their symbols; Tcl/Tk's DLLs and script libraries
# (Tcl finds lib/tcl8.6 from bin/ by itself); no time-zone database (the
# window never asks Tcl for a zone).
x86_64-w64-mingw32-strip -o "$stage/bin/prevadel.exe" build-win/src/ui/prevadel.exe
x86_64-w64-mingw32-strip -o "$stage/bin/prevadel-clean.exe" build-win/src/cli/prevadel-clean.exe
cp "$prefix"/bin/{tcl86.dll,tk86.dll,zlib1.dll} "$stage/bin/"
cp -r "$prefix/lib/tcl8.6" "$prefix/lib/tk8.6" "$stage/lib/"
rm -rf "$stage/lib/tcl8.6/tzdata" "$stage/lib/tk8.6/demos" "$stage/lib/tk8.6/images"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt.in | sed 's/$/\r/' >"$stage/README.txt"
rm -f "dist/$name.zip"
(cd build-win/zip && cmake -E tar cf "../../dist/$name.zip" --format=zip "$name")
echo "dist/$name.zip"
