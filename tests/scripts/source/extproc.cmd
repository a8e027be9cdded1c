  extproc tamro
x = 1;
y = );
