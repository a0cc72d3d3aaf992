// The picture named on the command line, read ahead: the read starts on a
// thread of its own as soon as main() begins, while the toolkit starts (Qt
// on X takes 20-30 ms to reach the display) and builds the window on the
// main thread, so that opening the picture at start waits only for what is
// left of the read. For a 12-megapixel JPEG the read is most of the start.
#ifndef QUORREL_APP_KSTARTPICTURE_H
#define QUORREL_APP_KSTARTPICTURE_H

class KRgb;
struct KLoadProblem;

namespace KStartPicture {

// Starts reading the path that FormShow will open: main()'s first argument
// spelled as ExpandLongPath spells it, when there is one that FileName can
// hold. ParamStr(1) gives the same path (on Windows it is read from the
// wide command line, to the same UTF-8); should it differ after all, the
// open reads its own path. Call once, first thing in main(); it never throws.
void Begin(int argc, char** argv);

// picture.Load(path, problem), with the read ahead's result when the read
// ahead was of this very path: waits for it to end, then gives its picture,
// result and problem, or throws what its Load threw. Any read ahead is over
// afterwards, taken or not; a later call reads the file again.
int Load(KRgb& picture, const char* path, KLoadProblem& problem);
int Load(KRgb& picture, const char* path);

}  // namespace KStartPicture

#endif
