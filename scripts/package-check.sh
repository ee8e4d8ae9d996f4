#!/usr/bin/env bash
# The package stage of CI: builds the Debian package (./dev.sh package),
# validates it (desktop entry, AppStream metainfo, lintian), installs it with
# apt, smoke-tests the installed programs, and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."

# Run under Xvfb by the stage itself: start the installed window, wait until it
# is mapped, ask it to close as a window manager would (WM_DELETE_WINDOW) and
# expect it to end with status 0.
if [ "${1:-}" = --window ]; then
  log="$(mktemp)"
  /usr/bin/prevadel 2>"$log" &
  pid=$!
  wid=""
  for _ in $(seq 100); do
    wid="$(xdotool search --onlyvisible --name '^Prevadel' 2>/dev/null | head -n1 || true)"
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$wid" ]; then
    kill "$pid" 2>/dev/null || true
    cat "$log" >&2
    echo "package check: no window named Prevadel appeared within 10 s" >&2
    exit 1
  fi
  echo "window: $(xdotool getwindowname "$wid")"
  /usr/bin/python3 - "$wid" <<'PY'
import sys
from Xlib import X, display, protocol
d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
message = protocol.event.ClientMessage(
    window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
    data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
window.send_event(message, event_mask=X.NoEventMask)
d.flush()
PY
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    cat "$log" >&2
    echo "package check: the window did not close within 10 s of WM_DELETE_WINDOW" >&2
    exit 1
  fi
  status=0
  wait "$pid" || status=$?
  cat "$log" >&2
  rm -f "$log"
  [ "$status" -eq 0 ] || { echo "package check: prevadel ended with status $status" >&2; exit 1; }
  echo "window: closed, status 0"
  exit 0
fi

start=$SECONDS
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
apt_get() {
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 "$@"
}
scripts/install-deps.sh packaging/check-packages.txt
./dev.sh package
debs=(dist/prevadel_*.deb)
deb="${debs[0]}"
echo "package: $deb, $(stat -c %s "$deb") bytes"
dpkg-deb --info "$deb"

# Validate what the package ships, not the sources.
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/org.prevadel.Prevadel.desktop"
appstreamcli validate --no-net "$tree/usr/share/metainfo/org.prevadel.Prevadel.metainfo.xml"
lintian --fail-on error --info "$deb"

# Install as a user would, and take it away again whatever happens.
apt_get install -y -qq --reinstall "./$deb" >/dev/null
trap 'rm -rf "$tree"; apt_get remove -y prevadel >/dev/null' EXIT
/usr/bin/prevadel-clean --version
if ! printf '[music] Hello, world.' | /usr/bin/prevadel-clean | cmp - <(printf 'Hello\nworld\n'); then
  echo "package check: the installed prevadel-clean filter gave the wrong text" >&2
  exit 1
fi
echo "prevadel-clean: filter ok"
xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --window
apt_get remove -y -qq prevadel >/dev/null
echo "prevadel: removed"
trap 'rm -rf "$tree"' EXIT
echo "[stage] package: $((SECONDS - start)) s"
