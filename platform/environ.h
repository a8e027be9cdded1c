// platform/environ.h — the process environment as the C library sees it.
// The interpreter keeps its own table and publishes it here after every change.
#pragma once

// Makes table (null-terminated) the environment of getenv and of child processes.
void PublishEnvironment(char** table);
