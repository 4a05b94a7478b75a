; The Windows installer: the product with its icon, its licence and its "When it fails" text, two Start-menu
; entries (the program and that text), an uninstall entry and an uninstaller, for all users under the 64-bit
; Program Files. packaging/windows/package runs makensis on it with CONFIG (the build's InstallerConfig.nsh),
; STAGE (the folder of the files to install, as shipped), OUTPUT (the installer's path) and, when signing,
; SIGN_COMMAND (signs the file it is given).
Unicode true
Target amd64-unicode
!include "${CONFIG}"
!include MUI2.nsh
!include FileFunc.nsh
!include x64.nsh
!include LogicLib.nsh

!define PRODUCT "Orlix Firmware Updater"
!define PROGRAM "FirmwareUpdater.exe"
; The Start-menu entry that opens the installed "When it fails" text (its name is in that text too).
!define WHEN_IT_FAILS_ENTRY "${PRODUCT} - When it fails"
; The one key an installed copy owns: an upgrade writes over it, so there is never a second entry.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrlixFirmwareUpdater"
; The mutex a running copy of the program holds (platform/PlatformWindows.cpp), open to every user: a copy
; in another session or elevated holds the same one.
!define RUNNING_MUTEX "Global\orlix-firmware-updater"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An upgrade goes where the installed copy is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma
; A file that cannot be written (the program's exe while it runs) stops the install instead of being left
; as it was under a registry entry that names the new version.
AllowSkipFiles off
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "InternalName" "OrlixFirmwareUpdater-setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "OrlixFirmwareUpdater-${VERSION}-win64.exe"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

; The uninstaller is made inside this compile: it is signed here, before it is packed.
!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
; The licence is shown for what it is, the user's rights to the program, not an agreement to accept:
; running the program needs no acceptance of it, so the page has a Next button instead of "I agree".
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "The terms under which ${PRODUCT} is free software."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to see the rest of the licence."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "${PRODUCT} is free software under the GNU General Public License version 3, with parts under the ISC licence; you need not accept either to install or use it."
; The licence as the installed copy carries it (LICENSE.txt: the ISC notice and the GPL's text).
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Before anything is written or removed: while the program runs, its exe cannot be replaced or deleted, and
; it may be streaming to the pedal. Interactively the user may close it and retry; a silent run (and a
; cancel) ends with exit code 2, the installed copy and its registry entry as they were.
!macro REFUSE_WHILE_RUNNING UN
  Function ${UN}refuseWhileRunning
    ${Do}
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
      ${If} $0 == 0
        Return
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r0)'
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running. Close it, then press Retry." \
        /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
      retry:
    ${Loop}
  FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

Function .onInit
  SetRegView 64
  Call refuseWhileRunning
FunctionEnd

Function un.onInit
  SetRegView 64
  Call un.refuseWhileRunning
FunctionEnd

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR\bin"
  File "${STAGE}\${PROGRAM}"
  File "${STAGE}\When it fails.txt"
  SetOutPath "$INSTDIR"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\bin\${PROGRAM}"
  CreateShortcut "$SMPROGRAMS\${WHEN_IT_FAILS_ENTRY}.lnk" "$INSTDIR\bin\When it fails.txt"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\${PROGRAM},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; What the installed files take, in KB, as Windows' list of programs shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes exactly what the installer made: a file the user put in the folder stays, and the folder with it.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${WHEN_IT_FAILS_ENTRY}.lnk"
  Delete "$INSTDIR\bin\${PROGRAM}"
  Delete "$INSTDIR\bin\When it fails.txt"
  RMDir "$INSTDIR\bin"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
