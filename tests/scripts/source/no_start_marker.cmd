@echo off
x = );
