// driver/main.cpp — the tamro program's entry point.
// Everything happens in the run sequence (driver/run.cpp).
#include "driver/run.h"

int main(int argc, char** argv) { RunProgram(argc, argv); }
