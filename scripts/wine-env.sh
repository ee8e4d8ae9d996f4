#!/usr/bin/env bash
# Sourced by scripts/wine-run.sh (or by a shell before running Windows
# programs): one Wine prefix for Prevadel, made once, quiet and headless.
#   PREVADEL_WINEPREFIX  the prefix (default ~/.cache/prevadel-win/wine)
#   PREVADEL_WIN_DEPS    the dependency prefix of scripts/windows-deps.sh; its
#                        bin/ (tcl86.dll, tk86.dll, zlib1.dll) goes on Wine's PATH
# Starts a persistent wineserver so that a test run of many programs pays Wine's
# start-up once; `wineserver -k` (same WINEPREFIX) ends it.
export WINEPREFIX="${PREVADEL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/prevadel-win/wine}"
export WINEARCH=win64
# No debug chatter, no menu entries or desktop files, no offer to install
# Mono or Gecko (the dialog would wait forever under Xvfb).
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
# Wine needs a UTF-8 locale that exists; Chinese file names and text go
# through it.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
if [ -n "${PREVADEL_WIN_DEPS:-}" ]; then
  # Wine's PATH is a Windows list: Z: is the Unix root.
  export WINEPATH="Z:${PREVADEL_WIN_DEPS//\//\\}\\bin"
fi

prevadel_wine_init() {
  mkdir -p "$WINEPREFIX"
  # Programs run in parallel: one makes the prefix and starts the session,
  # the others wait on the lock. Nothing started here may keep the lock's
  # descriptor (9) or the caller's standard streams.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.prevadel-ready" ]; then
      # wineboot would open windows on a display; the prefix needs none.
      env -u DISPLAY wineboot -i </dev/null >/dev/null 2>&1 9>&-
      wineserver -w 9>&-
      touch "$WINEPREFIX/.prevadel-ready"
    fi
    # A persistent server: a run of many programs pays Wine's start-up once.
    # It answers 2 when this prefix's server is already running. When it has
    # just started one, the session's services (services.exe, winedevice.exe)
    # start here, detached: started by the first program they would hold that
    # program's output pipe open for as long as the server lives, and a reader
    # of the output to its end (CTest listing the tests at build time) would
    # wait for ever.
    if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
      env -u DISPLAY wine wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
  ) 9>"$WINEPREFIX.lock"
}
prevadel_wine_init
