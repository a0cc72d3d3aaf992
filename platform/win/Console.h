// The standard streams of a console program. On Windows, text streams turn
// "\n" into "\r\n", and a console shows bytes in its own code page; the
// programs' output is UTF-8 with plain "\n", byte for byte as elsewhere.
#ifndef QUORREL_PLATFORM_WIN_CONSOLE_H
#define QUORREL_PLATFORM_WIN_CONSOLE_H

// Puts standard output and error in binary mode and has the console (if
// any) show UTF-8 until the program ends. Nothing to do elsewhere. Call it
// before anything is written.
void PrepareStandardStreams();

#endif
