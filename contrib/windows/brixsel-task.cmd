@echo off
rem Runs brixsel for the Task Scheduler task of brixsel-task.xml. Set BBS to the directory that
rem holds brixsel.cfg; it is drive C: of the run. The task's result is brixsel's exit code.
setlocal
set "BBS=C:\BBS"
set "BRIXSEL_DRIVE_C=%BBS%"
rem Nothing waiting is nothing to do (the packet of the configuration, any case).
if not exist "%BBS%\PKT\uABC" exit /b 0
rem A directory that is not there leaves no brixsel.cfg to find: exit code 1.
cd /d "%BBS%"
"%~dp0..\brixsel.exe" <NUL >>"%BBS%\brixsel.log" 2>&1
exit /b %ERRORLEVEL%
