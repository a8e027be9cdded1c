// clib/streams_standin.cpp — temporary: no script streams exist before the stdio family lands.
#include "clib/clib.h"

void CloseAllStreams() {}
void DefineStdioConstants() {}
