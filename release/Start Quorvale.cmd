@echo off
rem Double-clicked, a console program's window closes the moment the run
rem ends: this runs Quorvale in it, then waits for a key before it closes.
"%~dp0quorvale.exe"
echo.
pause
