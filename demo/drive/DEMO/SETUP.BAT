@ECHO OFF
ECHO IN command 2: SETUP.BAT runs in the program directory
