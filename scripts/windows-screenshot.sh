#!/usr/bin/env bash
# Draws the Windows build's window under Wine + Xvfb, started from the
# unpacked zip (as a user starts it), and saves docs/screenshot-wine.png.
# Needs the zip (./dev.sh windows), xwd and ImageMagick's `convert`.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x /usr/bin/convert ] || ! command -v xwd >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y --no-install-recommends imagemagick x11-apps
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
zip="$(ls dist/prevadel-*-win64.zip | tail -n 1)"
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/$zip")
# The zip's own DLLs, not the dependency prefix's.
unset PREVADEL_WIN_DEPS
. scripts/wine-env.sh
wine "$unpacked"/prevadel-*/bin/prevadel.exe &
app=$!
sleep "${PREVADEL_SHOT_WAIT:-8}"
xwd -root -silent | /usr/bin/convert xwd:- -crop 1000x720+0+0 +repage docs/screenshot-wine.png
# Only this program ends: the Wine server may be serving a test run.
kill "$app" 2>/dev/null || true
echo docs/screenshot-wine.png
