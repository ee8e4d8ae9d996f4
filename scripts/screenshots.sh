#!/usr/bin/env bash
# Draws both tabs of the window under Xvfb and saves them as
# docs/screenshot-files.png and docs/screenshot-text.png.
# Needs a configured build in ./build (./dev.sh run or test makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"

# The window's text is Chinese: without a font for it the shots show boxes.
if ! fc-list :lang=zh | grep -q .; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y --no-install-recommends fonts-wqy-microhei
fi

cmake --build "$build" --target prevadel_screenshots -j"$(nproc 2>/dev/null || echo 2)"
# A neutral home folder for the export entry's default (nothing is written).
export HOME=/home/user
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/ui/prevadel_screenshots" docs
fi
exec "$build/tests/ui/prevadel_screenshots" docs
