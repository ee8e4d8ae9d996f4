#!/usr/bin/env bash
# The two quick-start commands:
#   ./dev.sh run      install what is missing, build, start the app
#   ./dev.sh test     install what is missing, build, run every test
# the Windows build (cross-compiled, see README "Windows"):
#   ./dev.sh windows  install what is missing, build the Windows dependencies
#                     (cached), cross-build, write dist/prevadel-<version>-win64.zip
# and the Debian package:
#   ./dev.sh package  install what is missing, build a Release in build-package/,
#                     write dist/prevadel_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")"
what="${1:-}"
case "$what" in
  run|test|package) ;;
  windows) exec scripts/windows-build.sh ;;
  *) echo "usage: $0 run|test|package|windows" >&2; exit 2 ;;
esac
jobs="$(nproc 2>/dev/null || echo 2)"
if [ "$what" = package ]; then
  scripts/install-deps.sh scripts/packages.txt packaging/build-packages.txt
  # Debian's hardening flags: fortify, stack protector, full RELRO with bind-now.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  # Their -O2 too: GCC 12 at -O3 floods the build with false -Wrestrict warnings.
  cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DPREVADEL_BUILD_TESTS=OFF -DPREVADEL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build build-package -j"$jobs"
  rm -rf build-package/cpack
  cpack --config build-package/CPackConfig.cmake -B "$PWD/build-package/cpack"
  mkdir -p dist
  rm -f dist/prevadel_*.deb
  mv build-package/cpack/prevadel_*.deb dist/
  ls -l dist/prevadel_*.deb
  exit 0
fi
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
if [ "$what" = run ]; then
  exec build/src/ui/prevadel
fi
exec scripts/run-tests.sh
