; The Windows installer, built by scripts/windows-build.sh with NSIS:
;   makensis -DVERSION=0.1.0 -DFILES_NSH=files.nsh -DSIZE_KB=12000
;            -DOUTFILE=prevadel-0.1.0-setup.exe packaging/windows/prevadel.nsi
; FILES_NSH is the zip's file list (packaging/windows/nsis-file-list.sh),
; SIZE_KB the files' size in KiB. A per-user install: no administrator
; rights, everything under the user's own folders and HKEY_CURRENT_USER, so
; the uninstaller can take back exactly what this wrote.

; A 64-bit installer for the 64-bit programs (Unicode, as every amd64 target
; is): it runs where they run, and sees the registry as they do.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Prevadel"
!define PUBLISHER "The Prevadel developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Prevadel"
!define PROG_ID "Prevadel.File"
!define APP_KEY "Software\Classes\Applications\prevadel.exe"
!define SHORTCUT "$SMPROGRAMS\Prevadel.lnk"

; The outermost folder of $INSTDIR that the install made ("" when $INSTDIR
; was there before): the uninstaller removes the folders up to it when empty.
Var CreatedFolder

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; Where Windows puts per-user programs (%LOCALAPPDATA%\Programs); a second
; install goes where the first one is.
InstallDir "$LOCALAPPDATA\Programs\Prevadel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© 2026 ${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "Prevadel ${VERSION} 安装程序"

!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\prevadel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动 Prevadel"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

!include "${FILES_NSH}"

; Every registry value the installer writes, each once: the installer writes
; them (REG_STR, REG_DWORD), the uninstaller deletes the same values.
;
; "Open with": the application is registered under Applications\prevadel.exe
; with SupportedTypes, so that the full "Open with" list offers it for these
; types only, and each type names the ProgID Prevadel.File in its
; OpenWithProgids, which Microsoft documents as the way into a type's "Open
; with" menu (OpenWithList is meant for programs older than Windows XP). All
; of it under HKCU\Software\Classes, the per-user part of HKEY_CLASSES_ROOT.
; No type's default program changes: the user keeps their choice.
!macro PREVADEL_REGISTRY REG_STR REG_DWORD
  !insertmacro ${REG_STR} "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  !insertmacro ${REG_STR} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  !insertmacro ${REG_STR} "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  !insertmacro ${REG_STR} "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\prevadel.exe"
  !insertmacro ${REG_STR} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  !insertmacro ${REG_STR} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  !insertmacro ${REG_STR} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  !insertmacro ${REG_DWORD} "${UNINSTALL_KEY}" "EstimatedSize" "${SIZE_KB}"
  !insertmacro ${REG_DWORD} "${UNINSTALL_KEY}" "NoModify" "1"
  !insertmacro ${REG_DWORD} "${UNINSTALL_KEY}" "NoRepair" "1"
  !insertmacro ${REG_STR} "${UNINSTALL_KEY}" "CreatedFolder" "$CreatedFolder"

  !insertmacro ${REG_STR} "Software\Classes\${PROG_ID}\shell\open\command" "" '"$INSTDIR\bin\prevadel.exe" "%1"'
  !insertmacro ${REG_STR} "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
  !insertmacro ${REG_STR} "${APP_KEY}\shell\open\command" "" '"$INSTDIR\bin\prevadel.exe" "%1"'
  !insertmacro ${REG_STR} "${APP_KEY}\SupportedTypes" ".txt" ""
  !insertmacro ${REG_STR} "${APP_KEY}\SupportedTypes" ".srt" ""
  !insertmacro ${REG_STR} "${APP_KEY}\SupportedTypes" ".vtt" ""
  !insertmacro ${REG_STR} "Software\Classes\.txt\OpenWithProgids" "${PROG_ID}" ""
  !insertmacro ${REG_STR} "Software\Classes\.srt\OpenWithProgids" "${PROG_ID}" ""
  !insertmacro ${REG_STR} "Software\Classes\.vtt\OpenWithProgids" "${PROG_ID}" ""
!macroend

!macro WRITE_STR KEY NAME VALUE
  WriteRegStr HKCU "${KEY}" "${NAME}" `${VALUE}`
!macroend
!macro WRITE_DWORD KEY NAME VALUE
  WriteRegDWORD HKCU "${KEY}" "${NAME}" "${VALUE}"
!macroend
!macro DELETE_VALUE KEY NAME VALUE
  DeleteRegValue HKCU "${KEY}" "${NAME}"
!macroend

; The keys the values above live in, each before the key that holds it: the
; uninstaller removes a key only when nothing is left in it, so a key that
; holds something of another program's (.txt, Applications) stays with it.
; Software\Classes and Uninstall are never empty on Windows; a Wine prefix
; may have neither until an installer makes them.
!macro PREVADEL_REMOVE_EMPTY_KEYS
  !insertmacro REMOVE_KEY_IF_EMPTY "${UNINSTALL_KEY}"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\${PROG_ID}\shell\open\command"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\${PROG_ID}\shell\open"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\${PROG_ID}\shell"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\${PROG_ID}"
  !insertmacro REMOVE_KEY_IF_EMPTY "${APP_KEY}\shell\open\command"
  !insertmacro REMOVE_KEY_IF_EMPTY "${APP_KEY}\shell\open"
  !insertmacro REMOVE_KEY_IF_EMPTY "${APP_KEY}\shell"
  !insertmacro REMOVE_KEY_IF_EMPTY "${APP_KEY}\SupportedTypes"
  !insertmacro REMOVE_KEY_IF_EMPTY "${APP_KEY}"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\Applications"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\.txt\OpenWithProgids"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\.txt"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\.srt\OpenWithProgids"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\.srt"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\.vtt\OpenWithProgids"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes\.vtt"
  !insertmacro REMOVE_KEY_IF_EMPTY "Software\Classes"
!macroend
!macro REMOVE_KEY_IF_EMPTY KEY
  DeleteRegKey /ifempty HKCU "${KEY}"
!macroend

; Explorer reads the types' menus again (SHCNE_ASSOCCHANGED).
!macro NOTIFY_ASSOCIATIONS_CHANGED
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; An earlier install (this version or another) is uninstalled first, so that
; no file of its list stays behind. Its uninstaller runs from a copy outside
; its folder with _?=, as NSIS runs an uninstaller itself, so that it can
; delete its own file and the installer waits for it.
Function RemovePreviousInstall
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "卸载旧版本：$0"
  InitPluginsDir
  ClearErrors
  CopyFiles /SILENT "$0\uninstall.exe" "$PLUGINSDIR\previous-uninstall.exe"
  ExecWait '"$PLUGINSDIR\previous-uninstall.exe" /S _?=$0' $1
  ${If} ${Errors}
  ${OrIf} $1 != 0
    MessageBox MB_ICONSTOP "无法卸载 $0 中的旧版本（退出码 $1）。请先关闭 Prevadel，再重新安装。" /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

Function FindCreatedFolder
  StrCpy $CreatedFolder ""
  StrCpy $0 $INSTDIR
  ${Do}
    ${If} $0 == ""
    ${OrIf} ${FileExists} "$0\*.*"
      Return
    ${EndIf}
    StrCpy $CreatedFolder $0
    ${GetParent} $0 $0
  ${Loop}
FunctionEnd

Section "Prevadel"
  Call RemovePreviousInstall
  Call FindCreatedFolder
  !insertmacro PREVADEL_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; One entry at the top of the Start menu's programs: Windows 10 and 11 show
  ; no folder for a single program, and the uninstaller is in "Installed apps".
  SetOutPath "$INSTDIR"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\bin\prevadel.exe" "" "$INSTDIR\bin\prevadel.exe" 0 \
    SW_SHOWNORMAL "" "清理字幕和文稿中的括号内容"
  !insertmacro PREVADEL_REGISTRY WRITE_STR WRITE_DWORD
  !insertmacro NOTIFY_ASSOCIATIONS_CHANGED
SectionEnd

Section "Uninstall"
  ; Files first: when one cannot be deleted (the program still running), the
  ; uninstaller stops with the entry still registered, so it can run again.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "CreatedFolder"
  ClearErrors
  !insertmacro PREVADEL_REMOVE_FILES
  Delete "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "有文件无法删除：Prevadel 是否仍在运行？请关闭后重新卸载。" /SD IDOK
    Abort
  ${EndIf}
  ; A folder stays when it holds a file of the user's.
  !insertmacro PREVADEL_REMOVE_FOLDERS
  ; $INSTDIR and the folders above it up to the one the install made, when
  ; that one is $INSTDIR or holds it.
  ${If} $0 != ""
    StrLen $1 $0
    StrCpy $2 $INSTDIR $1
    StrCpy $3 $INSTDIR 1 $1
    ${If} $2 == $0
      ${If} $3 == ""
      ${OrIf} $3 == "\"
        StrCpy $2 $INSTDIR
        ${Do}
          RMDir $2
          ${IfThen} $2 == $0 ${|} ${ExitDo} ${|}
          ${GetParent} $2 $2
        ${LoopUntil} $2 == ""
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Delete "${SHORTCUT}"
  !insertmacro PREVADEL_REGISTRY DELETE_VALUE DELETE_VALUE
  !insertmacro PREVADEL_REMOVE_EMPTY_KEYS
  !insertmacro NOTIFY_ASSOCIATIONS_CHANGED
SectionEnd
