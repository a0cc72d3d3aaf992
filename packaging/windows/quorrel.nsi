; The Windows installer of Quorrelフィルタ, built by makensis from the Windows
; build (the CMake target windows_package):
;   makensis -DVERSION=1.05 -DSOURCE=folder-with-the-files -DOUTFILE=setup.exe quorrel.nsi
; It installs quorrel.exe, quorrel-cli.exe and the read-me for all users,
; adds the Start menu entry "Quorrelフィルタ" and offers the program under
; "Open with" for .bmp, .dib, .png, .jpg, .jpeg, .ppm and .pgm. The
; uninstaller removes every file, shortcut and registry value the installer
; made, and nothing else.
; A 64-bit installer, as the programs are: it runs where they run.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"

!define PRODUCT "Quorrelフィルタ"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorrel"
!define APP_KEY "Software\Classes\Applications\quorrel.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quorrel"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${SOURCE}\quorrel.ico"
!define MUI_UNICON "${SOURCE}\quorrel.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; The extensions the program is offered for under "Open with".
!macro OpenWith EXT
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" "${EXT}" ""
  WriteRegStr HKLM "Software\Classes\${EXT}\OpenWithList\quorrel.exe" "" ""
!macroend

; Takes out what OpenWith put in; the extension's own keys go only when this
; left them empty.
!macro NoOpenWith EXT
  DeleteRegKey HKLM "Software\Classes\${EXT}\OpenWithList\quorrel.exe"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}\OpenWithList"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}"
!macroend

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${SOURCE}\quorrel.exe"
  File "${SOURCE}\quorrel-cli.exe"
  File "${SOURCE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quorrel.exe"

  WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\quorrel.exe" "%1"'
  !insertmacro OpenWith ".bmp"
  !insertmacro OpenWith ".dib"
  !insertmacro OpenWith ".png"
  !insertmacro OpenWith ".jpg"
  !insertmacro OpenWith ".jpeg"
  !insertmacro OpenWith ".ppm"
  !insertmacro OpenWith ".pgm"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quorrel project"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  !insertmacro NoOpenWith ".bmp"
  !insertmacro NoOpenWith ".dib"
  !insertmacro NoOpenWith ".png"
  !insertmacro NoOpenWith ".jpg"
  !insertmacro NoOpenWith ".jpeg"
  !insertmacro NoOpenWith ".ppm"
  !insertmacro NoOpenWith ".pgm"
  DeleteRegKey HKLM "${APP_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  Delete "$INSTDIR\quorrel.exe"
  Delete "$INSTDIR\quorrel-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
