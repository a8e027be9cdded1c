// values/environment.h — environment variables as script variables, and the SET file.
// The interpreter's own environment table is what the C library and child processes see.
#pragma once

struct Variable;

// Start-up: the environment scope, with a private copy of the process environment
// published to the C library.
void CreateEnvironmentScope();
// Exit sequence: writes the SET file when TAMRO_ESET names one (looked up in the table now).
void WriteSetFileAtExit();
// Writes the SET file; 1 when written, 0 when the file cannot be opened.
int WriteSetFile(const char* fileName);
// Reads one entry of the table (NAME=value, NAME.member...=value, NAME[index]...=value) into
// v, as the import of an environment variable does for each entry of its name; ends the
// program with message 118 when the entry breaks the grammar. (The fuzz targets feed it.)
void ReadEnvironmentEntry(Variable* v, const char* entry);
// The script variable of an environment name, imported from the table on first reference.
Variable* EnvironmentVariable(const char* name);
// Writes every environment variable the script refers to back into the table (before
// child processes start, and by WriteSetFile).
void RefreshEnvironmentTable();
