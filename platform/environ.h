// platform/environ.h — the process environment as the C library sees it.
// The interpreter keeps its own table and publishes it here after every change.
#pragma once

// The environment block the process started with (null-terminated array of NAME=value),
// captured on the first call, which the start-up makes before anything changes it.
char** InitialEnvironment();
// Makes table (null-terminated) the environment of getenv and of child processes.
void PublishEnvironment(char** table);
