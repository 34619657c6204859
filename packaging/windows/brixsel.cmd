@echo off
rem Runs brixsel in the folder this is started in (the one that holds brixsel.cfg), with the
rem programs beside this file, and hands its exit code on to whoever started it.
"%~dp0brixsel.exe" %*
exit /b %ERRORLEVEL%
