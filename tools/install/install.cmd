@echo off
rem Registers the ZELVAR drivers rivona.dll, dislet.dll and kassin.dll that lie
rem in the folder of this script, with the 32-bit regsvr32 (on 64-bit Windows
rem the one in %SystemRoot%\SysWOW64), silently, and says what it did.
rem Run it as administrator: registration writes to HKEY_CLASSES_ROOT.
rem
rem   install.cmd        register the three libraries
rem   install.cmd /u     unregister them (what uninstall.cmd does)
rem
rem Exit code: 0 done; 1 not run as administrator; 2 a library is missing
rem (nothing was changed); 3 regsvr32 failed for a library; 4 no 32-bit
rem regsvr32 found; 5 unknown argument.
setlocal EnableExtensions

set "MODE=register"
set "DONE=registered"
set "SWITCH="
if "%~1"=="" goto :arguments_read
if /i not "%~1"=="/u" goto :bad_argument
set "MODE=unregister"
set "DONE=unregistered"
set "SWITCH=/u"
:arguments_read

set "FOLDER=%~dp0"
set "LIBRARIES=rivona.dll dislet.dll kassin.dll"
echo ZELVAR drivers @PROJECT_VERSION@: %MODE% the libraries in "%FOLDER%"

rem The 32-bit regsvr32: on 64-bit Windows System32 holds the 64-bit one,
rem and these are 32-bit libraries.
set "REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
if not exist "%REGSVR32%" set "REGSVR32=%SystemRoot%\System32\regsvr32.exe"
if not exist "%REGSVR32%" goto :no_regsvr32

rem Administrator rights: "net session" succeeds only for an administrator
rem (elevated, where UAC is on); fltmc answers the same where the Server
rem service is stopped.
net session >nul 2>&1
if not errorlevel 1 goto :administrator
fltmc >nul 2>&1
if not errorlevel 1 goto :administrator
echo ERROR: not run as administrator, nothing was %DONE%.
echo        Right-click the script and choose "Run as administrator"
echo        (on Windows XP: log on as a member of the Administrators group).
exit /b 1
:administrator

rem Every library first, so that a missing one changes nothing.
set "MISSING=0"
for %%L in (%LIBRARIES%) do call :check "%%~L"
if not "%MISSING%"=="0" goto :missing

set "FAILED=0"
for %%L in (%LIBRARIES%) do call :one "%%~L"
if not "%FAILED%"=="0" goto :failed
echo Done: rivona.dll, dislet.dll and kassin.dll %DONE%.
exit /b 0

:missing
echo Nothing was %DONE%: put rivona.dll, dislet.dll and kassin.dll beside this script.
exit /b 2

:failed
echo FAILED: %FAILED% of the libraries could not be %DONE% (see above).
exit /b 3

:check
if exist "%FOLDER%%~1" goto :eof
echo ERROR: "%FOLDER%%~1" is missing.
set /a MISSING+=1
goto :eof

:one
"%REGSVR32%" /s %SWITCH% "%FOLDER%%~1"
set "CODE=%ERRORLEVEL%"
if not "%CODE%"=="0" goto :one_failed
echo %DONE%: "%FOLDER%%~1"
goto :eof
:one_failed
set /a FAILED+=1
set "WHY=see the regsvr32 codes in the README"
if "%CODE%"=="1" set "WHY=regsvr32 did not accept its arguments"
if "%CODE%"=="2" set "WHY=OLE could not be started"
if "%CODE%"=="3" set "WHY=the library could not be loaded: damaged, or not a 32-bit library"
if "%CODE%"=="4" set "WHY=the library has no Dll(Un)RegisterServer entry point"
if "%CODE%"=="5" set "WHY=the library's Dll(Un)RegisterServer failed, e.g. no right to write the registry"
echo ERROR: could not %MODE% "%FOLDER%%~1": regsvr32 exit code %CODE% (%WHY%).
goto :eof

:no_regsvr32
echo ERROR: no 32-bit regsvr32 in "%SystemRoot%\SysWOW64" or "%SystemRoot%\System32", nothing was %DONE%.
exit /b 4

:bad_argument
echo ERROR: unknown argument "%~1": give none to register, /u to unregister.
exit /b 5
