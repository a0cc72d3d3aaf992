// The table of formats: which writer a name chooses, reading from memory as
// from a file, and the byte source every reader reads through.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "image/KFileBytes.h"
#include "image/KRgb.h"
#include "image/formats/KPictureFormats.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/SampleFiles.h"

namespace {

using ktest::Bytes;
using ktest::KTempFolder;

// ---- choosing the writer by name

TEST(PictureFormats, TheNamesExtensionChoosesTheWriterInAnyCase) {
  // The row is found by its Name, and from then on only its address counts: FormatForName returns
  // a reference into the same table, so pointing at the same row proves the choice.
  const KPictureFormat* bmp = nullptr;
  for (const KPictureFormat& format : PictureFormats()) {
    if (std::string(format.Name) == "BMP") {
      bmp = &format;
    }
  }
  ASSERT_NE(bmp, nullptr);
  // The mixed case of "a.Dib" must match as well as plain lower or upper case, a folder before
  // either kind of slash must not matter, and ".bmp" counts as an extension even with nothing
  // before it.
  for (const char* name : {"a.bmp", "a.BMP", "a.Dib", "dir/x.bmp", "dir\\x.bmp", ".bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(&FormatForName(name), bmp);
  }
  // Names no row claims go to the one that writes other names.
  const KPictureFormat* other = nullptr;
  for (const KPictureFormat& format : PictureFormats()) {
    if (format.WritesOtherNames) {
      // Checked before the assignment, so that a second fallback row is reported under its own
      // name instead of silently replacing the first.
      EXPECT_EQ(other, nullptr) << "a second row writes other names: " << format.Name;
      other = &format;
    }
  }
  ASSERT_NE(other, nullptr);
  // Only what follows the last dot of the last path part counts: "x.png.bak" ends in .bak, and the
  // dot in "folder.png/picture" belongs to the folder. A lone dot and an empty name have no
  // extension to match.
  for (const char* name : {"picture", "x.ppm", "x.png.bak", "folder.png/picture", "x.", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(&FormatForName(name), other);
  }
  // A null name is accepted and treated as one without an extension.
  EXPECT_EQ(&FormatForName(nullptr), other);
}

TEST(PictureFormats, EveryRowIsWellFormed) {
  for (const KPictureFormat& format : PictureFormats()) {
    SCOPED_TRACE(format.Name);
    EXPECT_GE(format.Magic.size(), 2u);
    EXPECT_LE(format.Magic.size(), kLongestMagic);
    EXPECT_TRUE(format.Read != nullptr || format.Write != nullptr);
    // A row without a writer may claim neither an extension nor the other names; otherwise
    // FormatForName could hand a save to a row whose Write is null.
    EXPECT_TRUE(format.Write != nullptr || (format.Extensions[0] == nullptr && !format.WritesOtherNames));
    for (const char* extension : format.Extensions) {
      // A null entry ends the list early. A row that uses every slot has no null, which is why the
      // loop is also bounded by the array itself.
      if (extension == nullptr) {
        break;
      }
      EXPECT_EQ(extension[0], '.') << extension;
      for (const char* c = extension; *c != '\0'; ++c) {
        EXPECT_FALSE(*c >= 'A' && *c <= 'Z') << extension;
      }
    }
    // No magic is the start of another's, so the order of the rows decides
    // nothing.
    for (const KPictureFormat& other : PictureFormats()) {
      if (&other != &format) {
        // If the other magic is shorter, substr returns all of it, which then differs by length.
        // The case where that shorter one starts this one is caught when the outer loop reaches
        // the other row. Two equal magics fail as well.
        EXPECT_NE(other.Magic.substr(0, format.Magic.size()), format.Magic) << other.Name;
      }
    }
  }
}

TEST(PictureFormats, SaveWritesWhatSaveBmpWritesForEveryNameToday) {
  KTempFolder folder;
  const KRgb picture = ktest::PatternPicture(5, 3);
  // One expected result serves every name below: whether the extension is claimed, foreign or
  // absent, the bytes written are those of a BMP.
  const Bytes expected = ktest::BmpBytes(picture);
  for (const char* name : {"a.bmp", "b.BMP", "c.dib", "d", "e.ppm", "f.png.bak"}) {
    SCOPED_TRACE(name);
    const std::string path = (folder / name).string();
    KSaveProblem problem;
    ASSERT_EQ(picture.Save(path.c_str(), problem), 1);
    EXPECT_EQ(problem.Reason, "");
    EXPECT_EQ(ktest::ReadFile(path), expected);
  }
  KSaveProblem problem;
  // Save does not create the missing folder; it returns 0 and has to give a reason.
  EXPECT_EQ(picture.Save((folder / "missing" / "x.bmp").string().c_str(), problem), 0);
  EXPECT_NE(problem.Reason, "");
  EXPECT_EQ(picture.Save(nullptr), 0);
}

// ---- reading from memory

TEST(PictureFormats, MemoryReadsAsTheFileWithTheSameCodeAndPicture) {
  KTempFolder folder;
  const KRgb picture = ktest::PatternPicture(7, 4);
  // Three whole files, then a BMP cut to its first 80 bytes, a PPM that stops after its magic, a
  // GIF signature and an empty file, so that refusals are compared as well as successes.
  const std::vector<Bytes> files = {ktest::BmpBytes(picture),
                                    ktest::PpmBytes(picture),
                                    ktest::PgmBytes(picture),
                                    ktest::Cut(ktest::BmpBytes(picture), 80),
                                    Bytes{'P', '6'},
                                    Bytes{'G', 'I', 'F', '8', '9', 'a'},
                                    Bytes{}};
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(k);
    // The paths are "file0", "file1" and so on, without an extension, so Load has only the content
    // to go by.
    const std::string path = (folder / ("file" + std::to_string(k))).string();
    ASSERT_TRUE(ktest::WriteFile(path, files[k]));
    KRgb fromFile;
    KLoadProblem fileProblem;
    const int code = fromFile.Load(path.c_str(), fileProblem);
    KRgb fromMemory;
    // The target already holds a 2 x 2 picture while fromFile starts empty. Sizes left over from
    // it after a refused read would show up in the comparisons below.
    fromMemory.Allocate(2, 2);
    // For the empty file, data() may be null; the size of 0 goes with it.
    KByteSource source(files[k].data(), files[k].size());
    KLoadProblem memoryProblem;
    // Load's own result is the expectation, so this test fixes no codes: it only demands that both
    // ways agree, also on the failure and its wording.
    EXPECT_EQ(ReadPicture(source, fromMemory, memoryProblem), code);
    EXPECT_EQ(memoryProblem.Failure, fileProblem.Failure);
    EXPECT_EQ(memoryProblem.Reason, fileProblem.Reason);
    EXPECT_EQ(fromMemory.Width, fromFile.Width);
    EXPECT_EQ(fromMemory.Height, fromFile.Height);
    EXPECT_EQ(fromMemory.Depth, fromFile.Depth);
    for (int y = 0; y < fromFile.Height; ++y) {
      for (int x = 0; x < fromFile.Width; ++x) {
        ASSERT_EQ(fromMemory.R[y][x], fromFile.R[y][x]);
        ASSERT_EQ(fromMemory.G[y][x], fromFile.G[y][x]);
        ASSERT_EQ(fromMemory.B[y][x], fromFile.B[y][x]);
      }
    }
  }
}

// ---- refusals in the reader's own words

TEST(PictureFormats, RefusalsSayWhatWasRefused) {
  // The lambdas passed in capture nothing, so they convert to a plain function pointer. Each gets
  // a fresh layout and changes only the fields its case is about. The default pixel bytes are one
  // 24-bit pixel, 1 2 3, and a pad byte that fills the row to four.
  auto bmp = [](void (*change)(ktest::Bmp&)) {
    ktest::Bmp layout;
    layout.Pixels = {1, 2, 3, 0};
    change(layout);
    return ktest::Build(layout);
  };
  const std::string reads = "(it reads BMP, PNG, JPEG, binary PPM or binary PGM)";
  struct Case {
    const char* Name;
    Bytes File;
    KLoadFailure Failure;
    std::string Reason;
  };
  // The reasons are compared whole, so a change of wording in a reader has to be made here too.
  // Numbers in them come from the file: the huge PGM counts (100000 + 32) x 100000 = 10003200000
  // samples, far above the 715827882 allowed.
  const std::vector<Case> cases = {
      {"2 bits", bmp([](ktest::Bmp& b) { b.BitCount = 2; }), KLoadFailure::UnsupportedBmp,
       "BMP depth of 2 bits per pixel is not read (1, 4, 8, 16, 24 and 32 are)"},
      {"32 bits in a core header", ktest::BuildCore(1, 1, 32, {}, Bytes(4, 0)), KLoadFailure::UnsupportedBmp,
       "BMP depth of 32 bits per pixel is not read (1, 4, 8 and 24 are, in a 12-byte OS/2 header)"},
      {"64-byte header", bmp([](ktest::Bmp& b) { b.InfoSize = 64; }), KLoadFailure::UnsupportedBmp,
       "BMP info header of 64 bytes (biSize) is not read (12, 40, 52, 56, 108 and 124 are)"},
      {"embedded JPEG", bmp([](ktest::Bmp& b) { b.Compression = 4; }), KLoadFailure::UnsupportedBmp,
       "BMP compression 4 (an embedded JPEG) at 24 bits per pixel is not read"},
      {"RLE8 at 4 bits", bmp([](ktest::Bmp& b) {
         // Compression 1 is run-length coding of 8-bit pixels, so it contradicts a depth of 4
         // bits.
         b.BitCount = 4;
         b.Compression = 1;
       }),
       KLoadFailure::UnsupportedBmp, "BMP compression 1 (RLE8) at 4 bits per pixel is not read"},
      {"top-down RLE8", bmp([](ktest::Bmp& b) {
         // Depth and compression agree here, which leaves the negative height, meaning top row
         // first, as the cause of the refusal.
         b.BitCount = 8;
         b.Compression = 1;
         b.Height = -1;
       }),
       KLoadFailure::UnsupportedBmp,
       "BMP run-length encoded and stored top row first (negative biHeight -1) is not read"},
      {"mask with a gap", bmp([](ktest::Bmp& b) {
         // Compression 3 takes the channel masks from the table. Red 0x0F0F sets bits 0 to 3 and 8
         // to 11 and leaves 4 to 7 open; green fills exactly those, so the masks do not overlap
         // and the gap is what gets refused.
         b.BitCount = 16;
         b.Compression = 3;
         b.Table = ktest::Masks(0x0F0F, 0x00F0, 0);
       }),
       KLoadFailure::UnsupportedBmp, "BMP red channel mask 0x00000F0F has a gap in its bits"},
      {"negative width", bmp([](ktest::Bmp& b) { b.Width = -5; }), KLoadFailure::UnsupportedBmp,
       "BMP width is negative (biWidth -5)"},
      {"rows beyond a BMP file", bmp([](ktest::Bmp& b) {
         // A row of one 24-bit pixel is 3 bytes, padded to 4. 536870912 rows of 4 bytes make
         // 2147483648, one more than the limit, so this is the smallest height that fails at this
         // width.
         b.Width = 1;
         b.Height = 536870912;
       }),
       KLoadFailure::TooLarge,
       "BMP pixel rows too large: 536870912 rows of 1 pixels at 24 bits exceed 2147483647 bytes"},
      {"negative PPM size", ktest::Pnm("P6\n2 -7\n255\n", {}), KLoadFailure::NotAPicture,
       "PPM size 2 x -7 in the header is negative"},
      {"huge PGM", ktest::Pnm("P5\n100000 100000\n255\n", {}), KLoadFailure::TooLarge,
       "picture of 100000 x 100000 is too large for this program: at most 715827882 samples per plane, "
       "counted "
       "as (width + 32) x height"},
      {"ASCII PGM", ktest::Text("P2\n1 1\n255\n0\n"), KLoadFailure::NotAPicture,
       "an ASCII PGM (P2) file, which this program does not read " + reads},
      {"GIF", ktest::Text("GIF87a"), KLoadFailure::NotAPicture,
       "a GIF file, which this program does not read " + reads},
      {"WebP", Bytes{'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '},
       KLoadFailure::NotAPicture, "a WebP file, which this program does not read " + reads},
      {"text", ktest::Text("hello"), KLoadFailure::NotAPicture,
       "not a picture file (BMP, PNG, JPEG, binary PPM or binary PGM)"},
      {"empty", Bytes{}, KLoadFailure::NotAPicture,
       "not a picture file (BMP, PNG, JPEG, binary PPM or binary PGM)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    KRgb picture;
    KLoadProblem problem;
    KByteSource source(c.File.data(), c.File.size());
    EXPECT_EQ(ReadPicture(source, picture, problem), 0);
    EXPECT_EQ(problem.Failure, c.Failure);
    EXPECT_EQ(problem.Reason, c.Reason);
  }
}

// ---- the byte source, over memory and over each kind of stream

// A source over the bytes, and what keeps it alive.
struct SourceKind {
  // It becomes the suffix of the test's name, where googletest accepts only letters, digits and
  // underscores.
  const char* Name;
  bool Stream;    // over a stream rather than memory
  // The memory row sets it too, because a source over memory must also accept a position past its
  // end.
  bool Seekable;  // a stream that may be positioned past its end
};

// Runs each test below once per SourceKind, over the same 10000 bytes, so that a test states one
// behaviour for memory, a file and a stream that is not a file on disk.
class ByteSourceTest : public testing::TestWithParam<SourceKind> {
 protected:
  void SetUp() override {
    for (int k = 0; k < 10000; ++k) {
      // The k / 256 term keeps the pattern from repeating every 256 bytes: bytes 0, 256 and 4096
      // are 0, 1 and 16. A read that lands a whole block off therefore gives wrong values.
      bytes_.push_back(static_cast<unsigned char>(k * 7 + k / 256));
    }
    if (GetParam().Stream) {
      path_ = (folder_ / "bytes").string();
      ASSERT_TRUE(ktest::WriteFile(path_, bytes_));
      file_ = GetParam().Seekable ? std::fopen(path_.c_str(), "rb")
                                  : ktest::ReadStream(bytes_.data(), bytes_.size());
      ASSERT_NE(file_, nullptr);
      source_.emplace(file_, 0);
    } else {
      source_.emplace(bytes_.data(), bytes_.size());
    }
  }
  void TearDown() override {
    // The source goes before the stream it reads from is closed. Left to the member's destructor,
    // it would outlive the open stream, since members are destroyed after TearDown.
    source_.reset();
    // Null for the memory kind, and when SetUp stopped before opening a stream.
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  // Valid only between SetUp and TearDown; outside them the optional is empty.
  KByteSource& Source() { return *source_; }

  KTempFolder folder_;
  // Filled completely before a source is made over it and left alone afterwards, since growing the
  // vector would move the bytes the source was given.
  Bytes bytes_;
  std::string path_;
  FILE* file_ = nullptr;
  std::optional<KByteSource> source_;
};

TEST_P(ByteSourceTest, BytesOneAtATimeAndInPiecesFollowEachOther) {
  KByteSource& source = Source();
  EXPECT_EQ(source.Next(), bytes_[0]);
  EXPECT_EQ(source.Next(), bytes_[1]);
  // Undoes one Next: two bytes were read, so the offset returns to 1 and the piece below starts
  // with bytes_[1].
  source.StepBack();
  EXPECT_EQ(source.Offset(), 1);
  // Longer than a 4 KiB piece, so the read has to join bytes already fetched with further ones
  // without losing or repeating any.
  Bytes piece(6000);
  ASSERT_EQ(source.Read(piece.data(), piece.size()), piece.size());
  EXPECT_EQ(piece, Bytes(bytes_.begin() + 1, bytes_.begin() + 6001));
  EXPECT_EQ(source.Next(), bytes_[6001]);
  EXPECT_EQ(source.Offset(), 6002);
  // Back to a byte long read, and to one just read.
  ASSERT_TRUE(source.Seek(3));
  EXPECT_EQ(source.Next(), bytes_[3]);
  // Ten bytes remain from 9990, so a request for 100 returns the short count 10.
  ASSERT_TRUE(source.Seek(9990));
  Bytes tail(100);
  EXPECT_EQ(source.Read(tail.data(), tail.size()), 10u);
  // The end is -1, which no byte value from 0 to 255 can be mistaken for, and meeting it does not
  // move the offset.
  EXPECT_EQ(source.Next(), -1);
  EXPECT_EQ(source.Offset(), 10000);
  // Counts from the offset given, not from the current position, which is at the end by now. Past
  // the end the count is 0, not negative.
  EXPECT_EQ(source.BytesFrom(9000), 1000);
  EXPECT_EQ(source.BytesFrom(20000), 0);
  EXPECT_FALSE(source.Failed());
}

TEST_P(ByteSourceTest, PastTheEndThereIsNothingToRead) {
  KByteSource& source = Source();
  // Both answers are allowed here, but a refusal only for the kind that is not Seekable.
  if (source.Seek(20000)) {
    EXPECT_EQ(source.Offset(), 20000);
  } else {
    EXPECT_FALSE(GetParam().Seekable) << "only a stream in memory cannot pass its end";
  }
  unsigned char byte = 0;
  // Holds after either answer: even when the Seek was refused, the source must not go on
  // delivering bytes from where it stood.
  EXPECT_EQ(source.Read(&byte, 1), 0u);
  EXPECT_EQ(source.Next(), -1);
  EXPECT_FALSE(source.Seek(-1));
  EXPECT_EQ(source.Next(), -1);
  // Neither running past the end nor a refused Seek is final; a valid position makes the source
  // readable again.
  ASSERT_TRUE(source.Seek(5));
  EXPECT_EQ(source.Next(), bytes_[5]);
  EXPECT_FALSE(source.Failed());
}

// Only a read that asks for more than the file holds reaches its end: the
// bytes a source fetches ahead of what is asked (a 4 KiB piece for a byte)
// do not.
TEST_P(ByteSourceTest, OnlyAReadPastTheLastByteReachesTheEnd) {
  KByteSource& source = Source();
  ASSERT_TRUE(source.Seek(9000));
  EXPECT_EQ(source.Next(), bytes_[9000]);
  // The byte at 9000 and these 999 end exactly at 10000. A 4 KiB piece fetched at 9000 would
  // already have run past the end, yet ReachedEnd must stay false until the next byte is asked
  // for.
  Bytes rest(999);
  EXPECT_EQ(source.Read(rest.data(), rest.size()), rest.size());
  EXPECT_FALSE(source.ReachedEnd());
  EXPECT_EQ(source.Next(), -1);
  EXPECT_TRUE(source.ReachedEnd());
  EXPECT_FALSE(source.Failed());
  EXPECT_EQ(source.Error().Cause, KSystemCause::None);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ByteSourceTest,
                         testing::Values(SourceKind{"Memory", false, true}, SourceKind{"File", true, true},
                                         SourceKind{"OtherStream", true, false}),
                         [](const testing::TestParamInfo<SourceKind>& kind) { return kind.param.Name; });

// A reader's "cannot be read" is told apart by what its source saw.
TEST(PictureFormats, UnreadableIsToldApartByWhatTheSourceSaw) {
  const Bytes four = {'P', '6', '\n', '1'};
  // The general text marks a reason the reader did not word itself. Only that text is replaced by
  // a more exact one; the PNG wording below survives while its Failure still changes.
  const std::string generic = DefaultLoadReason(KLoadFailure::Unreadable);
  struct Case {
    const char* Name;
    size_t Asked;  // bytes the reader asked for
    std::string Reason;
    KLoadFailure Failure;
    std::string Told;
  };
  const Case cases[] = {
      {"asked past the end", 8, generic, KLoadFailure::Truncated, "the file ends before the picture does"},
      {"within the file", 2, generic, KLoadFailure::Damaged, "the file is damaged"},
      {"in the reader's own words", 8, "the PNG file ends early", KLoadFailure::Truncated,
       "the PNG file ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    KByteSource source(four.data(), four.size());
    Bytes read(c.Asked);
    // The count returned does not matter, only what the source remembers: 8 bytes asked of 4 reach
    // the end and give Truncated, 2 of 4 do not and give Damaged.
    source.Read(read.data(), read.size());
    KLoadProblem problem;
    problem.Failure = KLoadFailure::Unreadable;
    problem.Reason = c.Reason;
    TellUnreadableApart(source, problem);
    EXPECT_EQ(problem.Failure, c.Failure);
    EXPECT_EQ(problem.Reason, c.Told);
    EXPECT_EQ(problem.SystemError.Cause, KSystemCause::None);
  }
  // Another kind of refusal stays as the reader gave it.
  KByteSource source(four.data(), four.size());
  KLoadProblem problem;
  problem.Failure = KLoadFailure::NotAPicture;
  problem.Reason = "not a picture file";
  TellUnreadableApart(source, problem);
  EXPECT_EQ(problem.Failure, KLoadFailure::NotAPicture);
  EXPECT_EQ(problem.Reason, "not a picture file");
}

// A read that the system refuses keeps the system's reason, which the file's
// load reports: here a stream open for writing only, read all the same.
TEST(PictureFormats, ReadTheSystemRefusesKeepsItsReason) {
  KTempFolder folder;
  const std::string path = (folder / "write-only.bmp").string();
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // The file does hold bytes, and the flush below gets them written, so the failing read cannot be
  // taken for the end of an empty file.
  ASSERT_EQ(std::fputs("BM and more", file) >= 0, true);
  ASSERT_EQ(std::fflush(file), 0);
  KLoadProblem problem;
  {
    // The inner block ends the source before fclose; the problem is declared outside it because it
    // is checked afterwards.
    KByteSource source(file, 0);
    KRgb picture;
    EXPECT_EQ(ReadPicture(source, picture, problem), 0);
    EXPECT_TRUE(source.Failed());
  }
  std::fclose(file);
  // With a system error present the failure stays Unreadable and is not turned into Truncated or
  // Damaged.
  EXPECT_EQ(problem.Failure, KLoadFailure::Unreadable);
#ifdef _WIN32
  EXPECT_EQ(problem.SystemError.Cause, KSystemCause::NotPermitted);
  EXPECT_EQ(problem.SystemError.Code, 5u);  // ERROR_ACCESS_DENIED
#else
  // POSIX reports EBADF for reading a descriptor that is not open for reading. It falls under
  // Other, while Code keeps the system's number.
  EXPECT_EQ(problem.SystemError.Cause, KSystemCause::Other);
  EXPECT_EQ(problem.SystemError.Code, static_cast<unsigned long>(EBADF));
#endif
}

}  // namespace
