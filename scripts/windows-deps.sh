#!/usr/bin/env bash
# Installs what cross-building Prevadel for Windows x86-64 (and its installer)
# needs on Debian 12
# and builds the Windows dependencies into a cache outside the work tree:
#   Tcl/Tk 8.6 (DLLs), ICU's common and i18n libraries with a data archive
#   holding only the converters Prevadel uses (static), uchardet (static),
#   GoogleTest/GoogleMock (static).
# The cache folder is keyed by the source versions, the compiler and this
# script, so a second run only checks and prints the path.
#
#   prefix="$(scripts/windows-deps.sh)"    # progress on stderr, the prefix on stdout
#
# PREVADEL_WIN_CACHE   the cache root (default ~/.cache/prevadel-win)
# PREVADEL_WIN_JOBS    parallel build jobs (default: the number of cores)
#
# The prefix holds bin/ (tcl86.dll, tk86.dll, zlib1.dll, tclsh86.exe,
# wish86.exe), lib/ (import and static libraries, lib/tcl8.6 and lib/tk8.6,
# lib/pkgconfig/{tcl,tk,icu-uc,icu-i18n,uchardet}.pc, lib/cmake/GTest), include/ and
# share/icu/prevadel-icudt.dat (the trimmed ICU data, also linked in as
# lib/libicudata.a).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
jobs="${PREVADEL_WIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
host=x86_64-w64-mingw32
cc="$host-gcc-posix"
cxx="$host-g++-posix"

log() { echo "[windows-deps] $*" >&2; }
step_start=0
begin() { step_start=$SECONDS; log "$1 ..."; }
done_step() { log "$1: $((SECONDS - step_start)) s"; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get() {
  # Another apt run on the machine holds the lock for a while: wait for it.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# --- Debian packages ---------------------------------------------------------
# The posix-thread compilers by name (the win32 variant has no std::thread);
# Wine (wine64 runs the programs, wine gives the `wine` command); Xvfb for the
# window; dpkg-dev for `apt-get source`; icu-devtools for icupkg and genccode;
# a CJK font that Wine finds through fontconfig; NSIS (makensis) for the
# installer.
packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine64 wine xvfb xauth fontconfig fonts-wqy-microhei nsis
  dpkg-dev icu-devtools googletest cmake make pkg-config xz-utils
)
begin "packages"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
done_step "packages"

# --- source package entries --------------------------------------------------
# `apt-get source` needs deb-src entries; Debian 12 ships only deb ones. Mirror
# the existing deb822 entries (same mirrors, suites and keys) as deb-src.
has_deb_src() {
  grep -Rqs -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_deb_src; then
  begin "deb-src entries"
  src_list=/etc/apt/sources.list.d/debian.sources
  if [ -f "$src_list" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$src_list" |
      $sudo tee /etc/apt/sources.list.d/prevadel-deb-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      $sudo tee /etc/apt/sources.list.d/prevadel-deb-src.list >/dev/null
  fi
  apt_get update -qq
  done_step "deb-src entries"
fi

# --- the cache key -------------------------------------------------------------
# The newest source version apt knows of each package (several suites may list one).
source_version() {
  apt-cache showsrc --only-source "$1" | awk '/^Version:/ {print $2}' |
    sort -V | tail -n 1
}
tcl_version="$(source_version tcl8.6)"
tk_version="$(source_version tk8.6)"
icu_version="$(source_version icu)"
uchardet_version="$(source_version uchardet)"
gtest_version="$(dpkg-query -W -f='${Version}' googletest)"
gcc_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
for v in tcl_version tk_version icu_version uchardet_version; do
  [ -n "${!v}" ] || { log "no source package version for ${v%_version} (deb-src entry missing?)"; exit 1; }
done
# The script and the toolchain file decide how everything is built.
recipe_hash="$(cat "$0" "$root/cmake/toolchain-mingw-w64-x86_64.cmake" <(echo "$gcc_version") |
  sha256sum | cut -c1-12)"
key="tcl$tcl_version-tk$tk_version-icu$icu_version-uchardet$uchardet_version-gtest$gtest_version-$recipe_hash"
key="${key//[^A-Za-z0-9._+-]/_}"
cache="${PREVADEL_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/prevadel-win}"
prefix="$cache/$key"
mkdir -p "$cache"

# One build per cache at a time; a second caller waits, then finds it done.
exec 8>"$cache/.lock"
flock 8

if [ -f "$prefix/.complete" ]; then
  log "up to date: $prefix"
  echo "$prefix"
  exit 0
fi

work="$cache/work-$key"
mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include" "$prefix/share/icu" "$work"
stamp() { [ -f "$prefix/.stamp-$1" ]; }
mark() { touch "$prefix/.stamp-$1"; }

# --- sources -----------------------------------------------------------------
# Debian's source packages with Debian's patches applied (dpkg-source -x); the
# patches touch the Unix build files, ttk font sizes and ICU security fixes.
fetch() {  # fetch PACKAGE VERSION -> prints the unpacked folder
  local pkg="$1" version="$2"
  if [ ! -f "$work/src/.unpacked-$pkg" ]; then
    rm -rf "$work/src/$pkg"* "$work/src/${pkg}_"*
    mkdir -p "$work/src"
    (cd "$work/src" && apt-get source -qq --download-only "$pkg=$version" >&2 &&
      dpkg-source -q -x "${pkg}_${version#*:}.dsc" >&2)
    touch "$work/src/.unpacked-$pkg"
  fi
  # The folder dpkg-source made: <package>-<upstream version>.
  find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n 1
}

# --- Tcl/Tk ------------------------------------------------------------------
build_tcl_tk() {
  local pkg="$1" version="$2" src build
  begin "$pkg"
  src="$(fetch "$pkg" "$version")"
  build="$work/build-$pkg"
  rm -rf "$build"
  mkdir -p "$build"
  local extra=()
  [ "$pkg" = tk8.6 ] && extra=(--with-tcl="$work/build-tcl8.6")
  (cd "$build" &&
    "$src/win/configure" --host=$host --enable-64bit --enable-threads \
      --prefix="$prefix" "${extra[@]}" CC="$cc" >"$build/configure.log" 2>&1 &&
    make -j"$jobs" >"$build/make.log" 2>&1 &&
    make install >"$build/install.log" 2>&1) ||
    { log "$pkg failed; see $build/*.log"; tail -n 30 "$build"/*.log >&2; exit 1; }
  done_step "$pkg"
}
stamp tcl || { build_tcl_tk tcl8.6 "$tcl_version"; mark tcl; }
stamp tk || { build_tcl_tk tk8.6 "$tk_version"; mark tk; }

# --- ICU ---------------------------------------------------------------------
# The common library (converters and what they need) and the i18n library
# (for its charset detector, which needs no data), static. ICU's
# configure insists on a native ICU build when cross-compiling, for the tools
# that build its data; the data here is packed with Debian's icupkg/genccode
# instead, so the native "build" is a stub naming the version.
icu_major="${icu_version%%.*}"
build_icu() {
  begin "icu (common and i18n libraries)"
  local src build native
  src="$(fetch icu "$icu_version")/source"
  build="$work/build-icu"
  native="$work/icu-native-stub"
  rm -rf "$build" "$native"
  mkdir -p "$build" "$native/config" "$native/bin"
  printf 'CROSS_ICU_VERSION=%s\nTOOLEXEEXT=\n' "${icu_version%%-*}" >"$native/config/icucross.mk"
  echo '# No ICU tools: the data is packed with icupkg and genccode.' >"$native/config/icucross.inc"
  (cd "$build" &&
    "$src/configure" --host=$host --with-cross-build="$native" \
      --enable-static --disable-shared --disable-tools --disable-tests \
      --disable-samples --disable-extras --disable-icuio --disable-layoutex \
      --with-data-packaging=static --prefix="$prefix" \
      CC="$cc" CXX="$cxx" CPPFLAGS="-DU_STATIC_IMPLEMENTATION" \
      >"$build/configure.log" 2>&1 &&
    mkdir -p lib bin &&
    make -j"$jobs" -C common >"$build/make.log" 2>&1 &&
    make -C common install >"$build/install.log" 2>&1 &&
    make -j"$jobs" -C i18n >>"$build/make.log" 2>&1 &&
    make -C i18n install >>"$build/install.log" 2>&1) ||
    { log "icu failed; see $build/*.log"; tail -n 30 "$build"/*.log >&2; exit 1; }
  done_step "icu (common and i18n libraries)"
}
stamp icu || { build_icu; mark icu; }

# The data: the full archive of the source package reduced to the entries
# Prevadel opens, then turned into an object with genccode. Prevadel opens the
# converters "gb18030" and "windows-936-2000" by name (names and aliases such
# as "GBK" go through the alias table cnvalias.icu); windows-936-2000 is an
# extension of ibm-1386_P100-2001 and needs it. The other text files' encodings
# open as "Big5-HKSCS" (ibm-1375_P100-2008), "Shift_JIS" (ibm-943_P15A-2003),
# "EUC-JP" (euc-jp-2007), "windows-949" (windows-949-2000, an extension of
# ibm-1363_P11B-1998) and "windows-1252" (ibm-5348_P100-1997). UTF-8, UTF-16
# and UTF-32 are built into ICU's code and need no data. icupkg refuses an entry whose base is
# missing, so a forgotten dependency fails here, not in a user's hands.
build_icu_data() {
  begin "icu data"
  local src out full list
  src="$(fetch icu "$icu_version")/source"
  out="$work/icu-data"
  rm -rf "$out"
  mkdir -p "$out/items"
  full="$src/data/in/icudt${icu_major}l.dat"
  [ -f "$full" ] || { log "no $full in the ICU source"; exit 1; }
  list="$out/entries.txt"
  printf '%s\n' cnvalias.icu gb18030.cnv windows-936-2000.cnv ibm-1386_P100-2001.cnv \
    ibm-1375_P100-2008.cnv ibm-943_P15A-2003.cnv euc-jp-2007.cnv windows-949-2000.cnv \
    ibm-1363_P11B-1998.cnv ibm-5348_P100-1997.cnv >"$list"
  icupkg -d "$out/items" -x "$list" "$full"
  icupkg -tl -s "$out/items" -a "$list" new "$out/icudt${icu_major}l.dat"
  # The assembly form names the symbol icudt<major>_dat, which ICU's static
  # data packaging links against (the C form would name it icudt<major>l_dat).
  genccode -q -a gcc-mingw64 --skip-dll-export -e "icudt${icu_major}" -d "$out" \
    "$out/icudt${icu_major}l.dat"
  "$cc" -c -o "$out/icudata.o" "$out/icudt${icu_major}l_dat.S"
  rm -f "$prefix/lib/libicudata.a"
  "$host-gcc-ar-posix" rcs "$prefix/lib/libicudata.a" "$out/icudata.o"
  cp "$out/icudt${icu_major}l.dat" "$prefix/share/icu/prevadel-icudt.dat"
  cp "$list" "$prefix/share/icu/prevadel-icudt-entries.txt"
  done_step "icu data"
}
stamp icudata || { build_icu_data; mark icudata; }

# --- CMake projects: uchardet, GoogleTest --------------------------------------
# Builds the CMake project NAME in SRC for Windows and installs it into the
# prefix, static, with the further options given; its logs are $work/NAME-*.log.
cmake_cross_build() {
  local name="$1" src="$2" build="$work/build-$1"
  shift 2
  begin "$name"
  rm -rf "$build"
  cmake -S "$src" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" \
    -DPREVADEL_WIN_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" \
    >"$work/$name-configure.log" 2>&1 &&
  cmake --build "$build" -j"$jobs" >"$work/$name-build.log" 2>&1 &&
  cmake --install "$build" >"$work/$name-install.log" 2>&1 ||
    { log "$name failed; see $work/$name-*.log"; tail -n 30 "$work/$name"-*.log >&2; exit 1; }
  done_step "$name"
}
# uchardet, the charset detector of text files that are not UTF-8, without
# its command-line program.
stamp uchardet || {
  cmake_cross_build uchardet "$(fetch uchardet "$uchardet_version")" -DBUILD_BINARY=OFF
  mark uchardet
}
stamp gtest || { cmake_cross_build googletest /usr/src/googletest -DBUILD_GMOCK=ON; mark gtest; }

# --- pkg-config files ------------------------------------------------------------
# Relocatable (${pcfiledir}); the same module names as on Linux, so the
# top-level CMake's pkg_check_modules(... tk), (... icu-uc), (... icu-i18n)
# and (... uchardet) work unchanged.
tcl_short="${tcl_version%%[+-]*}"
tk_short="${tk_version%%[+-]*}"
pc() { cat >"$prefix/lib/pkgconfig/$1.pc"; }
pc tcl <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: Tcl
Description: Tcl for Windows x86-64 (DLL in \${prefix}/bin, library in lib/tcl8.6)
Version: $tcl_short
Libs: -L\${libdir} -ltcl86
Cflags: -I\${includedir}
EOF
pc tk <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: Tk
Description: Tk for Windows x86-64 (DLL in \${prefix}/bin, library in lib/tk8.6)
Version: $tk_short
Requires: tcl
Libs: -L\${libdir} -ltk86
Cflags: -I\${includedir}
EOF
# ICU names its static libraries with an "s" on Windows (libsicuuc.a).
icu_lib=icuuc
[ -f "$prefix/lib/libsicuuc.a" ] && icu_lib=sicuuc
pc icu-uc <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: icu-uc
Description: ICU common library, static, with Prevadel's converter data linked in
Version: ${icu_version%%-*}
Libs: -L\${libdir} -l$icu_lib -licudata
Cflags: -I\${includedir} -DU_STATIC_IMPLEMENTATION
EOF
icu_i18n_lib=icui18n
[ -f "$prefix/lib/libsicuin.a" ] && icu_i18n_lib=sicuin
pc icu-i18n <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: icu-i18n
Description: ICU internationalization library, static (for its charset detector)
Version: ${icu_version%%-*}
Requires: icu-uc
Libs: -L\${libdir} -l$icu_i18n_lib
Cflags: -I\${includedir} -DU_STATIC_IMPLEMENTATION
EOF
# Written over the one uchardet installs, whose paths are absolute.
pc uchardet <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: uchardet
Description: uchardet, static
Version: ${uchardet_version%%-*}
Libs: -L\${libdir} -luchardet
Cflags: -I\${includedir}/uchardet
EOF

touch "$prefix/.complete"
# The sources and build trees (about 230 MB) are not needed any more.
rm -rf "$work"
log "done: $prefix"
echo "$prefix"
