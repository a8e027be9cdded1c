// driver/main.cpp — the tamro program's entry point (stand-in until the run sequence lands).
int main() { return 0; }
