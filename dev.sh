#!/usr/bin/env bash
# The two quick-start commands:
#   ./dev.sh run    install what is missing, build, start the app
#   ./dev.sh test   install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"
what="${1:-}"
case "$what" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
scripts/install-deps.sh
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
if [ "$what" = run ]; then
  exec build/src/ui/prevadel
fi
exec scripts/run-tests.sh
