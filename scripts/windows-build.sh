#!/usr/bin/env bash
# Cross-builds Prevadel for Windows x86-64 (Release) in build-win/, packs
# dist/prevadel-<version>-win64.zip and makes the installer of the same files,
# dist/prevadel-<version>-setup.exe (NSIS). Prints both paths on stdout, one a
# line.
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

# The installer holds the zip's folder as it is (packaging/windows/prevadel.nsi).
setup="dist/prevadel-$version-setup.exe"
mkdir -p build-win/installer
packaging/windows/nsis-file-list.sh "$stage" >build-win/installer/files.nsh
# Its size for "Installed apps": the files in KiB, rounded up.
size_kb="$(find "$stage" -type f -printf '%s\n' | awk '{ s += $1 } END { print int((s + 1023) / 1024) }')"
rm -f "$setup"
makensis -V2 -DVERSION="$version" -DFILES_NSH="$PWD/build-win/installer/files.nsh" \
  -DSIZE_KB="$size_kb" -DOUTFILE="$PWD/$setup" packaging/windows/prevadel.nsi >&2
echo "dist/$name.zip"
echo "$setup"
