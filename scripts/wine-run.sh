#!/usr/bin/env bash
# Runs one Windows program under Wine in Prevadel's Wine prefix (see
# scripts/wine-env.sh): the CMake cross-compiling emulator.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
# shellcheck source=wine-env.sh
. "$(dirname "$0")/wine-env.sh"
exec wine "$@"
