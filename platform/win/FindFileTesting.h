// Test support for the file-search stand-in: lets a test stand a real folder
// in for a drive letter, so that paths of Windows' form can be
// looked up against folders the test has built.
#ifndef QUORREL_PLATFORM_WIN_FINDFILETESTING_H
#define QUORREL_PLATFORM_WIN_FINDFILETESTING_H

// From now on the drive letter (either case) names folder; a null or empty
// folder makes the letter name nothing again. Other characters are ignored.
void SetDriveFolder(char letter, const char* folder);

#endif
