/*
 * Flushes and switches both streams, then the console.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "Console.h"
#include "Win32Calls.h"

void PrepareStandardStreams() {
  // Text still buffered would otherwise go out untranslated.
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  KWin32::ShowUtf8InConsole();
}
