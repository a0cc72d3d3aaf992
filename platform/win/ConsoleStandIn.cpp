#include "Console.h"

// Streams here are bytes already, and terminals take UTF-8.
void PrepareStandardStreams() {}
