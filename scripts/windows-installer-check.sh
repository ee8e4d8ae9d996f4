#!/usr/bin/env bash
# CI stage: the Windows installer under Wine, in Prevadel's prefix
# (scripts/wine-env.sh). Needs the outputs of scripts/windows-build.sh.
#   1. installs dist/prevadel-<version>-setup.exe silently (/S); checks the
#      installed files against the zip's, the Start menu shortcut, every
#      registry value, the entry in Wine's list of installed programs, and
#      runs the installed prevadel-clean.exe on a GB 18030 file;
#   2. uninstalls silently and requires the registry (HKCU, and HKLM where
#      an install for all users would write) and every file of drive C to be
#      as before;
#   3. installs twice (the second install takes the first away), puts a file
#      of the user's into the installed folder and uninstalls: only that file
#      and the folders holding it stay.
# Another program's "Open with" entry for .srt is there throughout and must
# stay. The prefix is left as it was found. Prints "[stage] installer: N s".
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
fail() { echo "installer check: $*" >&2; exit 1; }

version="$(sed -n 's/^project(prevadel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
zip="dist/prevadel-$version-win64.zip"
setup="dist/prevadel-$version-setup.exe"
for artifact in "$zip" "$setup"; do
  [ -f "$artifact" ] || fail "no $artifact (scripts/windows-build.sh makes it)"
done
# The installed programs load the DLLs installed beside them, not the
# dependency prefix's.
unset PREVADEL_WIN_DEPS
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh

wine_out() { wine "$@" </dev/null | tr -d '\r'; }
wine_quiet() { wine "$@" </dev/null >/dev/null 2>&1; }
env_path() { wine_out cmd /c echo "%$1%"; }
# Wine's Z: is the Unix root.
z_path() { printf 'Z:%s' "${1//\//\\}"; }
# A path of drive C as a path under drive_c (the snapshots list drive_c).
drive_path() {
  [[ "$1" == [Cc]:\\* ]] || fail "$1 is not on drive C"
  local rest="${1:3}"
  printf '%s' "${rest//\\//}"
}

profile_local="$(env_path LOCALAPPDATA)"
profile_roaming="$(env_path APPDATA)"
inst_win="$profile_local\\Programs\\Prevadel"
inst_rel="$(drive_path "$inst_win")"
inst="$WINEPREFIX/drive_c/$inst_rel"
shortcut="$WINEPREFIX/drive_c/$(drive_path "$profile_roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Prevadel.lnk")"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Prevadel'
classes='HKCU\Software\Classes'
# NSIS takes the folder after _?= to the end of the command line, unquoted;
# wine would quote it if it held a blank.
[[ "$inst_win" != *" "* ]] || fail "cannot pass '$inst_win' (with blanks) after _?= through wine"

if [ -e "$inst" ] || wine_quiet reg query "$uninstall_key"; then
  fail "Prevadel is already installed in $WINEPREFIX ($inst_win): a check that stopped midway? Uninstall it first"
fi
# The folders the install makes: %LOCALAPPDATA%\Programs too when it is not
# there yet (the uninstaller takes away what the install made).
if [ -d "${inst%/*}" ]; then
  created_win="$inst_win"
  created_folders=("$inst_rel")
else
  created_win="$profile_local\\Programs"
  created_folders=("${inst_rel%/*}" "$inst_rel")
fi
# The registry and drive C of the prefix, as files in folder $1: all of HKCU
# and the keys of HKLM where a mistaken install for all users would write
# (its entries, the types' classes, the renames left for the next start).
# The rest of HKLM is large (7 s an export) and no business of a per-user
# installer.
machine_keys=(
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  'HKLM\Software\Classes\.txt' 'HKLM\Software\Classes\.srt' 'HKLM\Software\Classes\.vtt'
  'HKLM\Software\Classes\Applications' 'HKLM\Software\Classes\Prevadel.File'
  'HKLM\System\CurrentControlSet\Control\Session Manager'
)
# Without the volatile keys of HKCU, Wine's state of the running session
# that is never stored in the prefix. A key that is not there exports as
# "absent".
registry_export() {  # KEY FILE: the export, in UTF-8
  local exported="$2.utf16"
  if ! wine_quiet reg export "$1" "$(z_path "$exported")" /y; then
    echo "absent: $1" >"$2"
    return
  fi
  iconv -f UTF-16 -t UTF-8 "$exported" | awk '
    /^\[/ {
      volatile = index($0, "[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters") == 1 ||
                 index($0, "[HKEY_CURRENT_USER\\Volatile Environment") == 1
    }
    !volatile' >"$2"
  rm "$exported"
}
snapshot() {
  mkdir -p "$1"
  registry_export HKCU "$1/HKCU.reg"
  local key
  for key in "${machine_keys[@]}"; do
    registry_export "$key" "$1/machine.part"
    cat "$1/machine.part" >>"$1/HKLM.reg"
  done
  rm "$1/machine.part"
  # Folders by name, files by name and size (a folder's own size on disk only
  # ever grows).
  (cd "$WINEPREFIX/drive_c" &&
    find . -mindepth 1 \( -type f -printf 'f %P %s\n' \) -o -printf '%y %P\n' | LC_ALL=C sort) >"$1/files"
}
# Fails unless the parts $4... of snapshot $2 are those of snapshot $1.
same_snapshot() {
  local before="$1" after="$2" when="$3" name
  shift 3
  for name in "$@"; do
    if ! cmp -s "$before/$name" "$after/$name"; then
      diff -u "$before/$name" "$after/$name" | head -n 40 >&2 || true
      fail "$when: $name is not as it was (- before, + after)"
    fi
  done
}

# Another program's "Open with" entry for .srt, there before Prevadel; the
# keys it needs that were not there (planted_keys) go again at the end.
foreign_progid=Other.Subtitles
plant() {
  wine_quiet reg add "$classes\\.srt\\OpenWithProgids" /v "$foreign_progid" /t REG_SZ /d "" /f ||
    fail "cannot add the foreign .srt entry"
}
unplant() {
  wine_quiet reg delete "$classes\\.srt\\OpenWithProgids" /v "$foreign_progid" /f || true
  local i
  for ((i = ${#planted_keys[@]} - 1; i >= 0; i--)); do
    wine_quiet reg delete "${planted_keys[i]}" /f || true
  done
}

install() {
  local status=0
  wine "$setup" /S </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "the installer ended with status $status"
}
uninstall() {
  # The uninstaller as registered, run the way NSIS runs it: a copy outside
  # the installed folder with _?= naming the folder, which runs in place, can
  # delete the installed uninstall.exe and is waited for (started directly,
  # it would start such a copy in %TEMP% and return at once).
  local command registered copy="$scratch/uninstall-copy" status=0
  command="$(wine_out reg query "$uninstall_key" /v QuietUninstallString |
    sed -n 's/^    QuietUninstallString    REG_SZ    //p')"
  [[ "$command" =~ ^\"([^\"]+)\"\ /S$ ]] || fail "QuietUninstallString is '$command'"
  registered="$(drive_path "${BASH_REMATCH[1]}")"
  mkdir -p "$copy"
  cp "$WINEPREFIX/drive_c/$registered" "$copy/uninstall.exe"
  wine "$copy/uninstall.exe" /S "_?=$inst_win" </dev/null || status=$?
  rm -rf "$copy"
  [ "$status" -eq 0 ] || fail "the uninstaller ended with status $status"
}

cleanup() {
  local status=$?
  set +e
  if [ "$finished" = no ]; then
    if wine_quiet reg query "$uninstall_key"; then
      echo "installer check: uninstalling what the failed check installed" >&2
      (uninstall)
    fi
    rm -f "$inst/notes.txt"
    local i
    for ((i = ${#created_folders[@]} - 1; i >= 0; i--)); do
      rmdir "$WINEPREFIX/drive_c/${created_folders[i]}" 2>/dev/null
    done
    unplant
  fi
  rm -rf "$scratch"
  # The persistent server of the prefix (scripts/wine-env.sh) ends with the
  # stage, as in scripts/windows-check.sh.
  wineserver -k 2>/dev/null
  exit "$status"
}

# The installed folder holds the zip's files, byte for byte, and the
# uninstaller; nothing else.
check_files() {
  [ -d "$inst" ] || fail "no installed folder $inst_win"
  diff <(cd "$from_zip" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort) \
       <(cd "$inst" && find . -mindepth 1 ! -path ./uninstall.exe -printf '%y %P\n' | LC_ALL=C sort) >&2 ||
    fail "the installed files are not the zip's (< zip, > installed)"
  local name
  while IFS= read -r name; do
    cmp -s "$from_zip/$name" "$inst/$name" || fail "the installed $name is not the zip's"
  done < <(cd "$from_zip" && find . -type f -printf '%P\n')
  [ -f "$inst/uninstall.exe" ] || fail "no uninstall.exe in $inst_win"
}

check_shortcut() {
  [ -f "$shortcut" ] || fail "no Start menu shortcut $shortcut"
  # Wine's shell link keeps the target as a local path in the system's code page.
  grep -aqF "$inst_win\\bin\\prevadel.exe" "$shortcut" ||
    fail "the Start menu shortcut does not lead to $inst_win\\bin\\prevadel.exe"
}

# Every value the installer writes, as key|name|type|data ("(Default)" is the
# key's own value). EstimatedSize: the zip's files in KiB, rounded up.
expected_registry() {
  local open="\"$inst_win\\bin\\prevadel.exe\" \"%1\"" size_kb
  size_kb="$(find "$from_zip" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "0x%x", int((s + 1023) / 1024) }')"
  local u='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Prevadel'
  local c='HKEY_CURRENT_USER\Software\Classes'
  local a="$c\\Applications\\prevadel.exe"
  printf '%s\n' \
    "$u|DisplayName|REG_SZ|Prevadel" \
    "$u|DisplayVersion|REG_SZ|$version" \
    "$u|Publisher|REG_SZ|The Prevadel developers" \
    "$u|DisplayIcon|REG_SZ|$inst_win\\bin\\prevadel.exe" \
    "$u|InstallLocation|REG_SZ|$inst_win" \
    "$u|UninstallString|REG_SZ|\"$inst_win\\uninstall.exe\"" \
    "$u|QuietUninstallString|REG_SZ|\"$inst_win\\uninstall.exe\" /S" \
    "$u|EstimatedSize|REG_DWORD|$size_kb" \
    "$u|NoModify|REG_DWORD|0x1" \
    "$u|NoRepair|REG_DWORD|0x1" \
    "$u|CreatedFolder|REG_SZ|$created_win" \
    "$c\\Prevadel.File\\shell\\open\\command|(Default)|REG_SZ|$open" \
    "$a|FriendlyAppName|REG_SZ|Prevadel" \
    "$a\\shell\\open\\command|(Default)|REG_SZ|$open" \
    "$a\\SupportedTypes|.txt|REG_SZ|" \
    "$a\\SupportedTypes|.srt|REG_SZ|" \
    "$a\\SupportedTypes|.vtt|REG_SZ|" \
    "$c\\.txt\\OpenWithProgids|Prevadel.File|REG_SZ|" \
    "$c\\.srt\\OpenWithProgids|Prevadel.File|REG_SZ|" \
    "$c\\.srt\\OpenWithProgids|$foreign_progid|REG_SZ|" \
    "$c\\.vtt\\OpenWithProgids|Prevadel.File|REG_SZ|"
}
# HKCU's values as key|name|type|data lines.
registry_values() {
  wine_out reg query HKCU /s | awk '
    /^HKEY_/ { key = $0; next }
    /^    / {
      line = substr($0, 5)
      n = index(line, "    "); name = substr(line, 1, n - 1); rest = substr(line, n + 4)
      m = index(rest, "    ")
      if (m == 0) { type = rest; data = "" } else { type = substr(rest, 1, m - 1); data = substr(rest, m + 4) }
      print key "|" name "|" type "|" data
    }'
}
check_registry() {
  local values row
  values="$(registry_values)"
  while IFS= read -r row; do
    grep -qxF -- "$row" <<<"$values" || fail "registry: no value $row"
  done < <(expected_registry)
  # Wine's own list of installed programs (its "Add/Remove Programs").
  wine_out uninstaller --list | grep -qxF 'Prevadel|||Prevadel' ||
    fail "Prevadel is not in Wine's list of installed programs"
}

# The installed companion cleans a GB 18030 file into UTF-8 with CR LF.
check_companion() {
  local dir="$scratch/companion" out status=0
  mkdir -p "$dir"
  printf '[音乐]你好，世界。' | iconv -f UTF-8 -t GB18030 >"$dir/示例.txt"
  out="$(wine_out "$inst/bin/prevadel-clean.exe" "$(z_path "$dir/示例.txt")")" || status=$?
  [ "$status" -eq 0 ] || fail "the installed prevadel-clean.exe ended with status $status: $out"
  grep -qxF '[OK] 示例.txt (read:gb18030) -> 示例_clean.txt (write:utf-8)' <<<"$out" ||
    fail "the installed prevadel-clean.exe printed: $out"
  cmp -s "$dir/示例_clean.txt" <(printf '你好\r\n世界\r\n') ||
    fail "the installed prevadel-clean.exe wrote: $(od -An -c "$dir/示例_clean.txt")"
}

scratch="$(mktemp -d)"
finished=no
planted_keys=()
trap cleanup EXIT
for key in "$classes" "$classes\\.srt" "$classes\\.srt\\OpenWithProgids"; do
  wine_quiet reg query "$key" || planted_keys+=("$key")
done
mkdir -p "$scratch/found" "$scratch/zip"
registry_export HKCU "$scratch/found/HKCU.reg"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/$zip")
from_zip="$scratch/zip/prevadel-$version-win64"
plant
snapshot "$scratch/before"

# 1 and 2: install, check, uninstall, nothing left.
step=$SECONDS
install
echo "installer: installed in $((SECONDS - step)) s"
check_files
check_shortcut
check_registry
check_companion
echo "installer: files, shortcut, registry and companion ok"
step=$SECONDS
uninstall
echo "installer: uninstalled in $((SECONDS - step)) s"
snapshot "$scratch/after"
same_snapshot "$scratch/before" "$scratch/after" "after the uninstall" HKCU.reg HKLM.reg files
echo "installer: nothing left"

# 3: a second install over the first, a file of the user's, uninstall.
install
install
check_files
check_registry
echo "installer: a second install replaced the first"
printf 'mine\n' >"$inst/notes.txt"
uninstall
snapshot "$scratch/kept"
same_snapshot "$scratch/before" "$scratch/kept" "after the uninstall that kept the user's file" \
  HKCU.reg HKLM.reg
diff <(LC_ALL=C comm -3 "$scratch/before/files" "$scratch/kept/files") \
     <(printf '\td %s\n' "${created_folders[@]}"; printf '\tf %s\n' "$inst_rel/notes.txt 5") >&2 ||
  fail "the uninstall did not keep exactly the user's file and its folders (< changed, > expected)"
rm "$inst/notes.txt"
for ((i = ${#created_folders[@]} - 1; i >= 0; i--)); do
  rmdir "$WINEPREFIX/drive_c/${created_folders[i]}"
done
echo "installer: the user's file stayed, nothing else"

unplant
mkdir -p "$scratch/left"
registry_export HKCU "$scratch/left/HKCU.reg"
same_snapshot "$scratch/found" "$scratch/left" "after the check" HKCU.reg
finished=yes
echo "[stage] installer: $((SECONDS - start)) s"
