#!/usr/bin/env bash
# Redraws the committed PNG icons (hicolor sizes) from the hand-drawn SVG, so
# building and installing need no SVG renderer. Run it after editing the SVG.
set -euo pipefail
cd "$(dirname "$0")/icons"
if ! command -v rsvg-convert >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends librsvg2-bin
fi
for size in 16 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" -o "hicolor/${size}x${size}/apps/org.prevadel.Prevadel.png" \
    org.prevadel.Prevadel.svg
done
