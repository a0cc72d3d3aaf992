// The picture named on the command line, read ahead: the read starts on a
// thread of its own as soon as the program has its arguments, while the
// toolkit builds the window on the main thread, so that opening the picture
// at start waits only for what is left of the read. For a 12-megapixel JPEG
// the read is most of the start.
#ifndef QUORREL_APP_KSTARTPICTURE_H
#define QUORREL_APP_KSTARTPICTURE_H

class KRgb;
struct KLoadProblem;

namespace KStartPicture {

// Starts reading the path that FormShow will open, ParamStr(1) spelled as
// ExpandLongPath spells it, when there is one that FileName can hold. Call
// once, after Application->Initialize and before the main window is shown.
void Begin();

// picture.Load(path, problem), with the read ahead's result when the read
// ahead was of this very path: waits for it to end, then gives its picture,
// result and problem, or throws what its Load threw. Any read ahead is over
// afterwards, taken or not; a later call reads the file again.
int Load(KRgb& picture, const char* path, KLoadProblem& problem);
int Load(KRgb& picture, const char* path);

}  // namespace KStartPicture

#endif
