@echo off
rem Unregisters the ZELVAR drivers rivona.dll, dislet.dll and kassin.dll that
rem lie in the folder of this script: install.cmd /u does the work, with the
rem same messages and exit codes. Run it as administrator.
rem (Started without "call", install.cmd ends this script with its own exit code.)
"%~dp0install.cmd" /u
