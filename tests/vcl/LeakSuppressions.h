// Included by exactly one source file of each GUI test program. Under
// LeakSanitizer, what the system's font library keeps until the process ends
// is no leak of ours.
#ifndef QUORREL_TESTS_VCL_LEAKSUPPRESSIONS_H
#define QUORREL_TESTS_VCL_LEAKSUPPRESSIONS_H

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#endif
