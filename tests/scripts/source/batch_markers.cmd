@echo off
rem The batch part jumps over the script part.
GOTO TAMRO_EXIT
x = 1;

y = 2;
z = );

w = 3;
:TAMRO_EXIT
v = ];
