; The Windows installer of Tessary, for the current user: no administrator rights, the program
; under the user's own programs folder, a Start-menu entry, .fxt files opened by Tessary, and an
; uninstaller that takes every installed file away again.
;
; Two programs come from this script: the uninstaller (with UNINSTALLER defined), then the
; installer, which carries it.
; makensis -DUNINSTALLER -DVERSION=x.y.z -DICON=<tessary.ico> -DLISTS=<folder>
;          -DOUTFILE=<folder>\uninstall.exe tessary.nsi
; makensis -DVERSION=x.y.z -DICON=<tessary.ico> -DLISTS=<folder with files.nsh, unfiles.nsh
;          and uninstall.exe> -DOUTFILE=<installer.exe> tessary.nsi
;
; Why the uninstaller is not NSIS's own (WriteUninstaller): started without "_?=", NSIS's
; uninstaller copies itself to the temporary folder, runs that copy and queues it for deletion at
; the next restart under HKLM, which a user cannot write, so the copy stays for good; and it ends
; with status 0 before its copy has done anything. Ours says no with a status of its own, and its
; copy is deleted as soon as it ends (see HandOver).

; A 64-bit installer for a 64-bit program: it also runs where 32-bit programs cannot (a Wine
; without its 32-bit half).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include FileFunc.nsh
!include LogicLib.nsh

!define APP "Tessary"
!define PUBLISHER "The Tessary developers"
!define PROGID "Tessary.fxt"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessary"
!define SHCNE_ASSOCCHANGED 0x08000000
!define GENERIC_WRITE 0x40000000
!define OPEN_EXISTING 3
!define ERROR_SHARING_VIOLATION 32
!define CREATE_NO_WINDOW 0x08000000
; How the uninstaller names the folder to remove to the copy of itself that does the work, and
; that copy's own folder to the command interpreter that deletes it.
!define HANDOVER_VAR "TESSARY_UNINSTALL_FOLDER"
!define COPY_VAR "TESSARY_UNINSTALL_COPY"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Tessary developers (MIT License)"

; Pushes 1 while a running program holds the file named on the stack, 0 otherwise (also when
; there is no such file). Windows refuses to open the file of a running program for writing, with
; a sharing violation, whatever that program does: so the installer tells that Tessary runs from
; the folder with no plug-in and nothing asked of the program.
Function InUse
  Exch $0
  Push $1
  Push $2
  StrCpy $1 0
  ${If} ${FileExists} $0
    System::Call 'kernel32::CreateFileW(w r0, i ${GENERIC_WRITE}, i 7, p 0, i ${OPEN_EXISTING}, i 0, p 0) p.r2 ?e'
    Pop $1
    ${If} $2 = -1
      ${If} $1 = ${ERROR_SHARING_VIOLATION}
        StrCpy $1 1
      ${Else}
        StrCpy $1 0
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p r2)'
      StrCpy $1 0
    ${EndIf}
  ${EndIf}
  StrCpy $0 $1
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Returns once neither program runs from $INSTDIR, asking the user to close them meanwhile; on
; Cancel, or at once when nobody can be asked (/S), the run ends here, having changed nothing.
; Replacing or deleting the files of a running program fails half-way and leaves a mix behind.
Function WaitUntilClosed
  Push $0
  Push $1
  ${Do}
    StrCpy $1 "${APP} is running from $INSTDIR.$\n$\nClose every ${APP} window, then choose Retry."
    Push "$INSTDIR\tessary.exe"
    Call InUse
    Pop $0
    ${If} $0 = 0
      StrCpy $1 "fxtconv is running from $INSTDIR.$\n$\nLet it finish, then choose Retry."
      Push "$INSTDIR\fxtconv.exe"
      Call InUse
      Pop $0
    ${EndIf}
    ${IfThen} $0 = 0 ${|} ${Break} ${|}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION $1 /SD IDCANCEL IDRETRY retry
    ; 1 when the user said no, 2 when a silent run could not go on: NSIS's own meanings.
    ${If} ${Silent}
      SetErrorLevel 2
    ${Else}
      SetErrorLevel 1
    ${EndIf}
    Quit
  retry:
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd

!ifndef UNINSTALLER

InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "Software\${APP}" "InstallDir"
VIAddVersionKey "FileDescription" "${APP} installer"
; A file that cannot be replaced stops the installation rather than being skipped (in a silent
; run too): an old file would otherwise stay among the new ones.
AllowSkipFiles off

Page directory
Page instfiles

Section "Install"
  SetShellVarContext current
  Call WaitUntilClosed
  SetOutPath "$INSTDIR"
  !include "${LISTS}\files.nsh"
  File "${LISTS}\uninstall.exe"

  WriteRegStr HKCU "Software\${APP}" "InstallDir" "$INSTDIR"

  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\tessary.exe" "" "$INSTDIR\tessary.exe" 0

  ; .fxt files open in Tessary, for this user.
  WriteRegStr HKCU "Software\Classes\.fxt" "" "${PROGID}"
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "FXT file"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\tessary.exe",0'
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\tessary.exe" "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\tessary.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size Settings > Apps shows, in KiB: the folder as it now is.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

!else

VIAddVersionKey "FileDescription" "${APP} uninstaller"
Caption "$(^Name) Uninstall"
SubCaption 3 ": Removing"
ShowInstDetails show

Page instfiles

; The uninstaller cannot delete its own file while it runs, and that file is one of those it
; removes. So it copies itself to a folder of its own in the temporary folder and ends; a command
; interpreter (started with no window) runs the copy, waits for it to end, then deletes that
; folder. Both folders travel in the environment, which the interpreter expands inside quotes:
; a path can hold anything a name may (spaces, "&", "%") without being quoted into a command.
Function HandOver
  GetTempFileName $0
  Delete $0
  ClearErrors
  CreateDirectory $0
  CopyFiles /SILENT "$EXEPATH" "$0\uninstall.exe"
  IfErrors failed
  System::Call 'kernel32::SetEnvironmentVariableW(w "${HANDOVER_VAR}", w "$INSTDIR")'
  System::Call 'kernel32::SetEnvironmentVariableW(w "${COPY_VAR}", w "$0")'
  StrCpy $1 ""
  ${If} ${Silent}
    StrCpy $1 " /S"
  ${EndIf}
  StrCpy $1 'start "" /wait "%${COPY_VAR}%\uninstall.exe"$1'
  ; The copy's file can stay held for a moment after it has ended (seen under Wine): a few more
  ; tries, a second, two and four later.
  StrCpy $2 '"%${COPY_VAR}%"'
  StrCpy $1 '"$SYSDIR\cmd.exe" /d /c $1 & rmdir /s /q $2'
  StrCpy $1 '$1 & if exist $2 ping -n 2 127.0.0.1 >nul & rmdir /s /q $2'
  StrCpy $1 '$1 & if exist $2 ping -n 3 127.0.0.1 >nul & rmdir /s /q $2'
  StrCpy $1 '$1 & if exist $2 ping -n 5 127.0.0.1 >nul & rmdir /s /q $2'
  ; Zeroed memory for CreateProcessW: the start-up information (STARTUPINFOW, its size first)
  ; and the process information it fills.
  System::Alloc 104
  Pop $2
  System::Call '*$2(i 104)'
  System::Alloc 24
  Pop $3
  ; The interpreter's folder is the temporary one, not the folder it removes.
  System::Call 'kernel32::CreateProcessW(p 0, w r1, p 0, p 0, i 0, i ${CREATE_NO_WINDOW}, p 0, w "$TEMP", p r2, p r3) i.r4'
  ${If} $4 <> 0
    System::Call '*$3(p .r5, p .r6)'
    System::Call 'kernel32::CloseHandle(p r5)'
    System::Call 'kernel32::CloseHandle(p r6)'
  ${EndIf}
  System::Free $2
  System::Free $3
  ${If} $4 = 0
    Goto failed
  ${EndIf}
  SetErrorLevel 0
  Quit
failed:
  RMDir /r $0
  MessageBox MB_OK|MB_ICONSTOP \
    "${APP} could not be removed: the uninstaller could not start its copy in $TEMP." /SD IDOK
  SetErrorLevel 2
  Quit
FunctionEnd

Function .onInit
  ReadEnvStr $0 ${HANDOVER_VAR}
  ${If} $0 != ""
    ; The copy: it removes the folder it was handed.
    StrCpy $INSTDIR $0
    Return
  ${EndIf}
  ; The folder this program was installed into.
  StrCpy $INSTDIR $EXEDIR
  MessageBox MB_YESNO|MB_ICONQUESTION \
    "Remove ${APP} from $INSTDIR?$\n$\nFiles you saved in that folder stay." /SD IDYES IDYES +3
    SetErrorLevel 1
    Quit
  Call WaitUntilClosed
  Call HandOver
FunctionEnd

Section "-Remove"
  SetShellVarContext current
  ; The program may have been started again since the question.
  Call WaitUntilClosed
  SetOutPath "$TEMP"
  ; Only the files the installer put there: anything the user saved in the folder stays.
  !include "${LISTS}\unfiles.nsh"
  ; The uninstaller that handed over may not have ended yet.
  StrCpy $0 0
  ${Do}
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
    ${OrIf} $0 >= 100
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $0 $0 + 1
  ${Loop}
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APP}.lnk"

  ; The association goes only while it is still ours: another program may have taken .fxt since.
  ReadRegStr $0 HKCU "Software\Classes\.fxt" ""
  StrCmp $0 "${PROGID}" 0 +2
    DeleteRegKey HKCU "Software\Classes\.fxt"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "Software\${APP}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

!endif
