; The suite's Windows installer. makensis builds it in the Windows build (installer/CMakeLists.txt)
; with DV_VERSION and DV_PLUGINS (the folder of the built modules) defined on its command line.
;
; It copies the three plug-ins and DvFeed.ax into the folder the user chooses (the host's
; plug-in folder), registers DvFeed.ax there, and records an uninstaller in the system's list of
; installed programs. The uninstaller unregisters DvFeed.ax and removes exactly what the
; installation added: the four modules, itself, its entry, and the folders the installation
; made (each only when empty).
;
; Silent, for administrators:  dvsuite-VERSION-setup.exe /S /D=C:\path\to\Plug-ins
;                  and later:  "C:\path\to\Plug-ins\Uninstall DV plug-ins.exe" /S

!ifndef DV_VERSION | DV_PLUGINS | DV_OUTFILE
  !error "define DV_VERSION, DV_PLUGINS and DV_OUTFILE"
!endif

Unicode true
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"

!define PRODUCT "DV plug-in suite"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DvSuite"
!define UNINSTALLER "Uninstall DV plug-ins.exe"

Name "${PRODUCT} ${DV_VERSION}"
OutFile "${DV_OUTFILE}"
; The modules are 32-bit: their COM registration and the uninstall entry live in the 32-bit view.
InstallDir "$PROGRAMFILES\${PRODUCT}\Plug-ins"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

!define MUI_DIRECTORYPAGE_TEXT_TOP "Choose the host's plug-in folder. The three plug-ins and the DvFeed filter are copied there."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!pragma warning disable 9100  ; no copyright line in the version resource
VIProductVersion "${DV_VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${DV_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${DV_VERSION}"

Var madeFrom  ; the outermost folder the installation made, empty when $INSTDIR was there

; Removes the modules this installation copies, then the folders it made, from $INSTDIR out to
; $madeFrom, each only when empty.
!macro RemoveModules un
  Function ${un}RemoveModules
    SetOutPath "$TEMP"  ; a folder that is the working folder cannot be removed
    Delete "$INSTDIR\DvCompile.prm"
    Delete "$INSTDIR\DvImport.prm"
    Delete "$INSTDIR\DvDevice.prm"
    Delete "$INSTDIR\DvFeed.ax"
    Delete "$INSTDIR\${UNINSTALLER}"
    ${If} $madeFrom != ""
      StrCpy $0 "$INSTDIR"
      ${Do}
        RMDir "$0"
        ${If} $0 == $madeFrom
          ${Break}
        ${EndIf}
        ${${un}GetParent} "$0" $0
      ${LoopUntil} $0 == ""
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro RemoveModules ""
!insertmacro RemoveModules "un."

Section "Install"
  StrCpy $madeFrom ""
  StrCpy $0 "$INSTDIR"
  ${DoUntil} $0 == ""
    ${If} ${FileExists} "$0\*.*"
      ${Break}
    ${EndIf}
    StrCpy $madeFrom "$0"
    ${GetParent} "$0" $0
  ${Loop}
  ClearErrors
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${DV_PLUGINS}\DvCompile.prm"
  File "${DV_PLUGINS}\DvImport.prm"
  File "${DV_PLUGINS}\DvDevice.prm"
  File "${DV_PLUGINS}\DvFeed.ax"
  ${If} ${Errors}
    Call RemoveModules
    Abort "The modules cannot be copied into $INSTDIR."
  ${EndIf}

  ; What regsvr32 does: DllRegisterServer of the installed file, its result checked.
  ClearErrors
  RegDLL "$INSTDIR\DvFeed.ax"
  ${If} ${Errors}
    ; A failed registration may have written part of its keys: undone before the file goes.
    UnRegDLL "$INSTDIR\DvFeed.ax"
    Call RemoveModules
    Abort "DvFeed.ax could not be registered; nothing was installed."
  ${EndIf}

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${DV_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeFolders" "$madeFrom"
SectionEnd

Section "Uninstall"
  ReadRegStr $madeFrom HKLM "${UNINSTALL_KEY}" "MadeFolders"
  ; Unregistered while the file is there: DllUnregisterServer removes what registration wrote.
  ; A registration left pointing at a removed file would break every host that looks for the
  ; filter: when it cannot be undone, nothing is removed.
  ; (A DvFeed.ax someone already deleted cannot be asked; the rest still goes.)
  ${If} ${FileExists} "$INSTDIR\DvFeed.ax"
    ClearErrors
    UnRegDLL "$INSTDIR\DvFeed.ax"
    ${If} ${Errors}
      Abort "DvFeed.ax could not be unregistered; nothing was removed."
    ${EndIf}
  ${Else}
    DetailPrint "DvFeed.ax is gone already; it cannot unregister itself."
  ${EndIf}
  Call un.RemoveModules
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
