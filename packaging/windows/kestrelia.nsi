; The Windows installer of Kestrelia, built by makensis (packaging/windows.cmake
; gives the defines below). It installs for every user into Program Files,
; since the updater starts it elevated, and is quiet with /S.
;
;   VERSION      the project's version, as the program carries it
;   VERSION4     the same padded to four numbers, for the installer's own VERSIONINFO
;   PROGRAM      path of kestrelia.exe to install
;   ICON         path of the program's icon
;   OUTFILE      path of the installer to write
;   COPYRIGHT    the copyright line

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Kestrelia"
!define PUBLISHER "Kestrelia"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrelia"
; The control window's class; WM_CLOSE there ends the program as Exit does,
; finishing a running recording.
!define WINDOW_CLASS "KESTRELIA"
!define WM_CLOSE 0x0010
!define SYNCHRONIZE 0x00100000
; How long a running copy may take to finish its recording and end.
!define CLOSE_WAIT_MS 120000

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
; Started by the updater, the installer replaces the files and goes away
; without a page to click through.
AutoCloseWindow true

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Asks a running copy to close and waits until its process has ended, so
; that its files can be replaced or removed. A copy that does not end in
; time leaves the choice to retry or give up (give up, when silent).
!macro CLOSE_RUNNING_COPY prefix
Function ${prefix}CloseRunningCopy
    again:
    FindWindow $0 "${WINDOW_CLASS}" ""
    ${If} $0 == 0
        Return
    ${EndIf}
    System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1) i"
    System::Call "kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2"
    System::Call "user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0) i"
    DetailPrint "Waiting for the running ${PRODUCT} to close..."
    ${If} $2 != 0
        System::Call "kernel32::WaitForSingleObject(p r2, i ${CLOSE_WAIT_MS}) i .r3"
        System::Call "kernel32::CloseHandle(p r2)"
    ${Else}
        ; No handle to wait on: watch the window go instead.
        StrCpy $3 0
        ${Do}
            Sleep 250
            IntOp $3 $3 + 250
            FindWindow $0 "${WINDOW_CLASS}" ""
            ${If} $0 == 0
            ${OrIf} $3 >= ${CLOSE_WAIT_MS}
                ${ExitDo}
            ${EndIf}
        ${Loop}
    ${EndIf}
    FindWindow $0 "${WINDOW_CLASS}" ""
    ${If} $0 != 0
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "${PRODUCT} is still running. Close it, then choose Retry." /SD IDCANCEL IDRETRY again
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_COPY ""
!insertmacro CLOSE_RUNNING_COPY "un."

Function .onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Function un.onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Section "Kestrelia"
    Call CloseRunningCopy
    SetOutPath "$INSTDIR"
    SetOverwrite on
    File "/oname=kestrelia.exe" "${PROGRAM}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kestrelia.exe" "" "$INSTDIR\kestrelia.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrelia.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as Programs and Features expects.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The user's recordings and settings (HKCU\SOFTWARE\Kestrelia) stay.
Section "Uninstall"
    Call un.CloseRunningCopy
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\kestrelia.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
