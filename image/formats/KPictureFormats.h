// The picture formats: one table that says, for each format, how a file of it
// is recognised, read and written, and which file names choose its writer.
// Load recognises a file by its content, never by its name; Save chooses the
// writer by the target name's extension.
//
// Adding a format is one row in KPictureFormats.cpp and one file pair of its
// own in image/formats/ (K<Fmt>Format.h declaring the two functions below,
// K<Fmt>Reader.cpp and K<Fmt>Writer.cpp defining them). A format library is
// included by that format's .cpp files only: no header here includes one.
// tests/core/FormatContractTest.cpp then needs the row's samples (a small
// file, and a few bytes claiming 100000 x 100000), and holds it to what
// follows.
//
// A reader:
//
//   int Read<Fmt>(KByteSource& source, KRgb& picture, KLoadProblem& problem);
//
//   - source stands at the file's first byte (the magic bytes included); the
//     reader reads it from there on, or seeks in it.
//   - It returns its result code: nonzero, and a code no other format gives
//     (document it beside Load in KRgb.h). Depth is 24 for colour, 8 for grey,
//     or the file's bits per pixel.
//   - It obtains the picture's planes through ObtainPicture below and no
//     other way: that is where the one size gate stands, and it is asked
//     before any memory the size calls for is taken (the reader's own row
//     buffers included, which come after it).
//   - On a refusal it returns 0 with problem.Failure and problem.Reason set
//     (RefuseLoad and Refused below): the reason in the reader's own words,
//     English, without a final full stop, naming the header field, depth or
//     compression refused, or saying that the file ends early ("BMP depth of
//     2 bits per pixel is not read (1, 4, 8, 16, 24 and 32 are)"). A library's
//     own message may be part of it. A file that ends before the reader has
//     what it needs is Truncated, one whose bytes contradict the format
//     Damaged; a reader that gives Unreadable instead leaves it to
//     ReadPicture, which tells a read the system refused (and why, in
//     problem.SystemError), an early end and damage apart by what the source
//     saw. A reader that reads ahead in large pieces (a library's input
//     buffer) reaches the end of every small file, so it says Truncated or
//     Damaged itself. What the reader leaves in the picture does not matter: the caller
//     empties it.
//   - It throws nothing but std::bad_alloc, reads nothing outside its
//     buffers however hostile the file, and never ends the process.
//
// A preview reader, for a format that can decode at a reduced size (null in
// the row of any other, whose previews its reader reads whole):
//
//   int Read<Fmt>Preview(KByteSource& source, int boxWidth, int boxHeight,
//                        KRgb& picture, KPictureSize& size, KLoadProblem& problem);
//
//   - As the reader, and with its result codes, but the picture may be
//     smaller than the file's as long as it is at least boxWidth wide and
//     boxHeight high (the whole picture, where that is smaller), with the
//     file's proportions.
//   - size is the picture's own size, the one the reader gives.
//   - The size gate is asked of that size too.
//
// A writer:
//
//   bool Write<Fmt>(const KRgb& picture, KFileSystem::KReplacement* replacement,
//                   KSaveProblem& problem);
//
//   - It writes the whole file into replacement, through
//     KFileSystem::ReplacementStream and KFileSystem::WriteReplacement, and
//     neither commits nor abandons it: the caller puts the new file in place
//     only when the writer returned true, and removes it otherwise.
//   - A picture it cannot write, or a write that fails, gives false with
//     problem.Reason set, and problem.Failure where it is not NotWritable
//     (OutOfMemory for its own buffers). A write that the system refused is
//     Unwritable, with the system's cause, whatever the writer set: the
//     replacement keeps the cause (KFileSystem::ReplacementError).
//   - It only reads the picture.
#ifndef QUORREL_IMAGE_FORMATS_KPICTUREFORMATS_H
#define QUORREL_IMAGE_FORMATS_KPICTUREFORMATS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/KFileSystem.h"
#include "image/KRgb.h"

class KByteSource;

using KPictureReader = int (*)(KByteSource& source, KRgb& picture, KLoadProblem& problem);
using KPicturePreviewReader = int (*)(KByteSource& source, int boxWidth, int boxHeight, KRgb& picture,
                                      KPictureSize& size, KLoadProblem& problem);
using KPictureWriter = bool (*)(const KRgb& picture, KFileSystem::KReplacement* replacement,
                                KSaveProblem& problem);

// One row of the table.
struct KPictureFormat {
  // The format's name as the user's texts give it ("BMP").
  const char* Name;
  // The bytes every file of the format begins with.
  std::string_view Magic;
  KPictureReader Read;  // null: files of the format are not read
  // null: a preview reads the whole picture with Read
  KPicturePreviewReader ReadPreview;
  KPictureWriter Write;  // null: pictures are not written in it
  // Whether what Write writes reads back with the very same samples.
  bool Lossless;
  // The extensions that choose Write, lower case with their dot, up to the
  // first null.
  const char* Extensions[4];
  // The format written for a name whose extension no row claims (exactly one
  // row).
  bool WritesOtherNames;
};

// Every format, in the order in which their magic bytes are tried.
const KPictureFormat* PictureFormatsBegin();
const KPictureFormat* PictureFormatsEnd();

struct KPictureFormatList {
  const KPictureFormat* begin() const { return PictureFormatsBegin(); }
  const KPictureFormat* end() const { return PictureFormatsEnd(); }
};
inline KPictureFormatList PictureFormats() { return {}; }

// The longest magic of any format: the bytes a file must be read to be
// recognised.
constexpr size_t kLongestMagic = 8;

// The format whose magic the first count bytes of a file begin with, or null.
const KPictureFormat* FormatOfContent(const unsigned char* head, size_t count);

// The format that writes a file of this name: the one whose extension the
// name's last component ends in (from its last dot, in any case), else the
// one that writes other names.
const KPictureFormat& FormatForName(const char* path);

// "BMP, PPM (P6) or PGM (P5)": the formats read, for the user's texts.
std::string ReadFormatNames();

// Reads the picture from source with the reader its first bytes choose; the
// picture is emptied first, and again after a refusal. The result code of
// that reader, or 0 with the problem set.
int ReadPicture(KByteSource& source, KRgb& picture, KLoadProblem& problem);

// The same for a preview in a box of boxWidth x boxHeight: the row's
// preview reader where it has one, else its reader. size is the picture's
// own size (0 x 0 after a refusal).
int ReadPicturePreview(KByteSource& source, int boxWidth, int boxHeight, KRgb& picture, KPictureSize& size,
                       KLoadProblem& problem);

// A reader's Unreadable told apart, where the source knows why: the system
// refused a read (the problem then has its cause), or else the file ended
// before the reader had what it needed (Truncated), or else what the file
// holds makes no sense (Damaged). Other failures stay as they are.
void TellUnreadableApart(const KByteSource& source, KLoadProblem& problem);

// Writes the picture to path with the writer, into a new file that replaces
// path only when the whole of it has been written. 1, or 0 with the problem
// set and the old file untouched.
int WritePicture(KPictureWriter writer, const KRgb& picture, const char* path, KSaveProblem& problem);

// The one place where a reader obtains its picture: asks the size gate
// (PictureSizeAllowed), then gives the picture its size, depth and planes as
// AllocPlanesToFill does (rows first to first + count - 1 not zero-filled,
// for the reader to overwrite; first and count are cut to the rows there
// are). False, with the picture empty and the problem set, for a size the
// gate refuses (TooLarge, before any memory is taken) or when memory runs out
// (OutOfMemory).
bool ObtainPicture(KRgb& picture, int64_t width, int64_t height, int depth, int64_t first, int64_t count,
                   KLoadProblem& problem);

// Set the problem, for a reader's refusal: 0 for its result, false for the
// result of one of its steps.
int RefuseLoad(KLoadProblem& problem, KLoadFailure failure, std::string reason);
bool Refused(KLoadProblem& problem, KLoadFailure failure, std::string reason);

// The words for a failure that has no reason of the reader's own.
std::string DefaultLoadReason(KLoadFailure failure);

#endif
