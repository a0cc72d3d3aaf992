// The table of picture formats, and the reading and writing that go through
// it.
#include "image/formats/KPictureFormats.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "image/KFileBytes.h"
#include "image/KLimits.h"
#include "image/KRgbStorage.h"
#include "image/formats/KBmpFormat.h"
#include "image/formats/KJpegFormat.h"
#include "image/formats/KPngFormat.h"
#include "image/formats/KPnmFormat.h"

namespace {

using namespace std::string_view_literals;

// Magic bytes are tried in this order; none is a prefix of another. The
// order is also that of the names in the user's texts.
constexpr KPictureFormat kFormats[] = {
    {"BMP", "BM"sv, ReadBmp, nullptr, WriteBmp, true, {".bmp", ".dib"}, true},
    {"PNG", "\x89PNG\r\n\x1A\n"sv, ReadPng, nullptr, WritePng, true, {".png"}, false},
    {"JPEG", "\xFF\xD8\xFF"sv, ReadJpeg, ReadJpegPreview, WriteJpeg, false, {".jpg", ".jpeg", ".jpe"}, false},
    {"binary PPM", "P6"sv, ReadPpm, nullptr, nullptr, true, {}, false},
    {"binary PGM", "P5"sv, ReadPgm, nullptr, nullptr, true, {}, false},
};

static_assert(std::size(kFormats) > 0, "at least one format");

// Pictures that people have and this program does not read, recognised only
// to say so: a row of kFormats with a reader comes first.
struct KUnreadFormat {
  std::string_view Magic;
  size_t Offset;  // where the magic stands
  const char* Name;
};

// The sv suffix matters where a magic holds a zero byte: the view's length counts that byte, while
// a plain C string would end there. A row whose offset plus length exceeds 12 needs a larger
// kLongestUnreadHead too, or it can never match; the rows at offset 8 with 4 bytes and at offset 4
// with 8 bytes just fit.
constexpr KUnreadFormat kUnreadFormats[] = {
    {"P1"sv, 0, "an ASCII PBM (P1)"},
    {"P2"sv, 0, "an ASCII PGM (P2)"},
    {"P3"sv, 0, "an ASCII PPM (P3)"},
    {"P4"sv, 0, "a binary PBM (P4)"},
    {"P7"sv, 0, "a PAM (P7)"},
    {"PF"sv, 0, "a PFM (PF)"},
    {"Pf"sv, 0, "a PFM (Pf)"},
    {"\x89PNG\r\n\x1a\n"sv, 0, "a PNG"},
    {"\xff\xd8\xff"sv, 0, "a JPEG"},
    {"GIF87a"sv, 0, "a GIF"},
    {"GIF89a"sv, 0, "a GIF"},
    {"II*\0"sv, 0, "a TIFF"},
    {"MM\0*"sv, 0, "a TIFF"},
    {"WEBP"sv, 8, "a WebP"},
    {"ftypheic"sv, 4, "a HEIF"},
    {"ftypavif"sv, 4, "an AVIF"},
    {"\0\0\1\0"sv, 0, "a Windows icon"},
    {"BA"sv, 0, "an OS/2 bitmap array"},
    {"8BPS"sv, 0, "a Photoshop document"},
};

// The bytes a file must be read to be told apart from the pictures above.
constexpr size_t kLongestUnreadHead = 12;

// "a GIF" for the head of a file that is a picture this program does not
// read, or null.
const char* UnreadFormatOf(const unsigned char* head, size_t count) {
  for (const KUnreadFormat& format : kUnreadFormats) {
    const std::string_view magic = format.Magic;
    // The length is tested first so that memcmp stays inside the bytes read: a magic of 4 bytes at
    // offset 8 needs 12, so a head of 10 bytes skips that row.
    if (count >= format.Offset + magic.size() &&
        std::memcmp(head + format.Offset, magic.data(), magic.size()) == 0) {
      return format.Name;
    }
  }
  return nullptr;
}

// The ASCII lower case of a byte; other bytes as they are, so that UTF-8
// names compare byte by byte.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t k = 0; k < a.size(); ++k) {
    if (LowerAscii(a[k]) != LowerAscii(b[k])) {
      return false;
    }
  }
  return true;
}

// From the last dot of the name's last component on (".PNG"), or empty. A
// name that is only an extension (".png") has that extension.
std::string_view ExtensionOf(const char* path) {
  const std::string_view whole(path);
  // Both kinds of slash separate, and the directories are cut off before the dot is sought, so
  // that a dot in one of them is not taken for an extension: "a.b/photo" gives an empty view,
  // "a.b/photo.tar.png" gives ".png".
  const size_t separator = whole.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? whole : whole.substr(separator + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

const KPictureFormat* PictureFormatsBegin() { return std::begin(kFormats); }

const KPictureFormat* PictureFormatsEnd() { return std::end(kFormats); }

const KPictureFormat* FormatOfContent(const unsigned char* head, size_t count) {
  for (const KPictureFormat& format : kFormats) {
    const std::string_view magic = format.Magic;
    // A row without a reader is passed over, so its files end as unrecognised and may then be
    // named by UnreadFormatOf.
    if (format.Read != nullptr && count >= magic.size() &&
        std::memcmp(head, magic.data(), magic.size()) == 0) {
      return &format;
    }
  }
  return nullptr;
}

// One pass does both jobs: a claimed extension returns at once, while the row for other names is
// only remembered until all rows have been tried. A null path counts as a name without an
// extension.
const KPictureFormat& FormatForName(const char* path) {
  const std::string_view extension = path != nullptr ? ExtensionOf(path) : std::string_view();
  const KPictureFormat* other = nullptr;
  for (const KPictureFormat& format : kFormats) {
    if (format.Write == nullptr) {
      continue;
    }
    for (const char* claimed : format.Extensions) {
      // Unused places in Extensions are null and must be skipped before a string_view is made from
      // them, which null does not allow.
      if (claimed != nullptr && !extension.empty() && EqualIgnoringCase(extension, claimed)) {
        return format;
      }
    }
    if (format.WritesOtherNames) {
      other = &format;
    }
  }
  // The dereference relies on a row that has both a writer and WritesOtherNames, since rows
  // without a writer are skipped above. The BMP row is the one that keeps this true.
  return *other;
}

std::string ReadFormatNames() {
  std::string names;
  // Counts the names still to come, so that the separator before the last one can differ. With the
  // five readers of the table, left is 1 when the fifth name is added, giving "BMP, PNG, JPEG,
  // binary PPM or binary PGM".
  size_t left = 0;
  for (const KPictureFormat& format : kFormats) {
    left += format.Read != nullptr ? 1 : 0;
  }
  for (const KPictureFormat& format : kFormats) {
    if (format.Read == nullptr) {
      continue;
    }
    if (!names.empty()) {
      names += left == 1 ? " or " : ", ";
    }
    names += format.Name;
    --left;
  }
  return names;
}

namespace {

// Recognises the file by its first bytes and hands it to read, which reads
// it with the format's own reader; the rest is the same for every reading
// through the table.
template <typename KRead>
int ReadRecognised(KByteSource& source, KRgb& picture, KLoadProblem& problem, KRead read) {
  DiscardPicture(picture);
  problem = KLoadProblem();
  // Room for the longer of the two needs, 12 bytes here. A shorter file leaves the rest unset,
  // which is why both lookups are given got and not the size of the array.
  unsigned char head[std::max(kLongestMagic, kLongestUnreadHead)];
  const size_t got = source.Seek(0) ? source.Read(head, sizeof head) : 0;
  const KPictureFormat* format = FormatOfContent(head, got);
  int code = 0;
  // Asked before the lookup's result is used: a refused read also yields too few bytes to
  // recognise, and would otherwise be reported as not being a picture.
  if (source.Failed()) {
    code = RefuseLoad(problem, KLoadFailure::Unreadable, DefaultLoadReason(KLoadFailure::Unreadable));
  } else if (format == nullptr) {
    const char* unread = UnreadFormatOf(head, got);
    const std::string reason = unread != nullptr ? std::string(unread) +
                                                       " file, which this program does not read (it reads " +
                                                       ReadFormatNames() + ")"
                                                 : DefaultLoadReason(KLoadFailure::NotAPicture);
    code = RefuseLoad(problem, KLoadFailure::NotAPicture, reason);
  } else if (!source.Seek(0)) {
    code = RefuseLoad(problem, KLoadFailure::Unreadable, DefaultLoadReason(KLoadFailure::Unreadable));
  } else {
    code = read(*format);
  }
  // All refusals, those above and the reader's own, meet here. The order counts: a missing failure
  // becomes Unreadable first, so that TellUnreadableApart can still sort it, and only then is an
  // empty reason filled from the failure finally settled on.
  if (code == 0) {
    DiscardPicture(picture);
    if (problem.Failure == KLoadFailure::None) {
      problem.Failure = KLoadFailure::Unreadable;  // a reader that forgot to say why
    }
    TellUnreadableApart(source, problem);
    if (problem.Reason.empty()) {
      problem.Reason = DefaultLoadReason(problem.Failure);
    }
  } else {
    // A reader may have noted a problem and still succeeded; success is reported with an empty
    // one.
    problem = KLoadProblem();
  }
  return code;
}

}  // namespace

int ReadPicture(KByteSource& source, KRgb& picture, KLoadProblem& problem) {
  return ReadRecognised(source, picture, problem,
                        [&](const KPictureFormat& format) { return format.Read(source, picture, problem); });
}

int ReadPicturePreview(KByteSource& source, int boxWidth, int boxHeight, KRgb& picture, KPictureSize& size,
                       KLoadProblem& problem) {
  size = KPictureSize();
  const int code = ReadRecognised(source, picture, problem, [&](const KPictureFormat& format) {
    // A preview reader sets size itself, since its picture may be smaller than the file's. Without
    // one, the whole picture is read, the box is ignored, and the picture's dimensions are the
    // size.
    if (format.ReadPreview != nullptr) {
      return format.ReadPreview(source, boxWidth, boxHeight, picture, size, problem);
    }
    const int read = format.Read(source, picture, problem);
    size = {picture.Width, picture.Height};
    return read;
  });
  // Either path may have set size before the refusal, so it is cleared once more.
  if (code == 0) {
    size = KPictureSize();
  }
  return code;
}

void TellUnreadableApart(const KByteSource& source, KLoadProblem& problem) {
  if (problem.Failure != KLoadFailure::Unreadable) {
    return;
  }
  // Comes before the other two causes because a refused read says nothing about the file's
  // contents. The failure stays Unreadable and only gains the system's cause.
  if (source.Failed()) {
    problem.SystemError = source.Error();
    return;
  }
  // A reader that gave no words of its own gets the kind's.
  if (problem.Reason == DefaultLoadReason(KLoadFailure::Unreadable)) {
    // The general words would contradict the failure chosen next. Once cleared, they are replaced
    // below by those for Truncated or Damaged, while a reader's own words are kept.
    problem.Reason.clear();
  }
  problem.Failure = source.ReachedEnd() ? KLoadFailure::Truncated : KLoadFailure::Damaged;
  if (problem.Reason.empty()) {
    problem.Reason = DefaultLoadReason(problem.Failure);
  }
}

namespace {

// Returns 0 so that WritePicture can set the problem and leave in one statement.
int RefuseSave(KSaveProblem& problem, const KSystemError& refused, const char* reason) {
  problem.Failure = KSaveFailure::Unwritable;
  problem.Reason = reason;
  problem.SystemError = refused;
  return 0;
}

}  // namespace

int WritePicture(KPictureWriter writer, const KRgb& picture, const char* path, KSaveProblem& problem) {
  problem = KSaveProblem();
  if (path == nullptr || writer == nullptr) {
    return RefuseSave(problem, KSystemError(), "no file name to write to");
  }
  KSystemError refused;
  // The owner holds the unfinished file through every early return below; path itself is replaced
  // only by the commit at the end.
  KFileSystem::KReplacementOwner replacement(KFileSystem::BeginReplacement(path, &refused));
  if (replacement == nullptr) {
    return RefuseSave(problem, refused, "the file cannot be written");
  }
  if (!writer(picture, replacement.get(), problem)) {
    // A write the system refused says so, whatever the writer made of it;
    // any other refusal is the writer's own.
    const KSystemError failed = KFileSystem::ReplacementError(replacement.get());
    if (failed.Cause != KSystemCause::None) {
      return RefuseSave(problem, failed,
                        problem.Reason.empty() ? "the file cannot be written" : problem.Reason.c_str());
    }
    // A writer may give a reason alone, as WritePng does for a picture without pixels; the kind of
    // failure is then filled in here.
    if (problem.Failure == KSaveFailure::None) {
      problem.Failure = KSaveFailure::NotWritable;
    }
    if (problem.Reason.empty()) {
      problem.Reason = "the picture cannot be written in this format";
    }
    return 0;
  }
  // release() hands the replacement over to the commit, so the owner no longer disposes of it,
  // even when the commit fails.
  if (!KFileSystem::CommitReplacement(replacement.release(), &refused)) {
    return RefuseSave(problem, refused, "the written file could not take the old one's place");
  }
  return 1;
}

bool ObtainPicture(KRgb& picture, int64_t width, int64_t height, int depth, int64_t first, int64_t count,
                   KLoadProblem& problem) {
  DiscardPicture(picture);
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  // Negative sizes are refused before the gate and the clamps; std::clamp is undefined when its
  // upper bound lies below its lower one, as a negative height would make it.
  if (width < 0 || height < 0) {
    return Refused(problem, KLoadFailure::NotAPicture, "the picture's size " + size + " is negative");
  }
  // The test is made on the 64-bit values, before they are narrowed to int for the allocation.
  if (!PictureSizeAllowed(width, height)) {
    return Refused(problem, KLoadFailure::TooLarge,
                   "picture of " + size + " is too large for this program: at most " +
                       std::to_string(kMaxPlaneSamples) + " samples per plane, counted as (width + " +
                       std::to_string(kRowOverheadSamples) + ") x height");
  }
  // The start is cut first, then the count to what remains after it: for height 100, first 90 and
  // count 20 become rows 90 to 99, and first 120 becomes from 100 with no rows.
  const int64_t from = std::clamp<int64_t>(first, 0, height);
  const int64_t rows = std::clamp<int64_t>(count, 0, height - from);
  if (!AllocPlanesToFill(picture, static_cast<int>(width), static_cast<int>(height), depth,
                         static_cast<int>(from), static_cast<int>(rows))) {
    return Refused(problem, KLoadFailure::OutOfMemory, "out of memory for a picture of " + size);
  }
  return true;
}

int RefuseLoad(KLoadProblem& problem, KLoadFailure failure, std::string reason) {
  problem.Failure = failure;
  problem.Reason = std::move(reason);
  return 0;
}

bool Refused(KLoadProblem& problem, KLoadFailure failure, std::string reason) {
  // RefuseLoad returns 0, so this is false every time; it lets a step with a bool result refuse in
  // a single return statement.
  return RefuseLoad(problem, failure, std::move(reason)) != 0;
}

std::string DefaultLoadReason(KLoadFailure failure) {
  switch (failure) {
    case KLoadFailure::None:
    // These two leave the switch for the general words at the end, which TellUnreadableApart
    // compares with a problem's reason to see whether the reader gave its own.
    case KLoadFailure::Unreadable:
      break;
    case KLoadFailure::NotAPicture:
      // The names come from the table, so a new row with a reader appears here without a change to
      // this text.
      return "not a picture file (" + ReadFormatNames() + ")";
    case KLoadFailure::UnsupportedBmp:
      return "unsupported BMP header, depth or compression";
    case KLoadFailure::TooLarge:
      return "picture too large for this program: at most " + std::to_string(kMaxPlaneSamples) +
             " samples per plane, counted as (width + " + std::to_string(kRowOverheadSamples) + ") x height";
    case KLoadFailure::OutOfMemory:
      return "out of memory";
    case KLoadFailure::Truncated:
      return "the file ends before the picture does";
    case KLoadFailure::Damaged:
      return "the file is damaged";
    case KLoadFailure::Unsupported:
      return "a kind of picture this program does not read";
  }
  return "the file cannot be read";
}
