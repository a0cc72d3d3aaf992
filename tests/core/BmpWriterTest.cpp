/*
 * Checks how KRgb writes BMP files, on two fronts: the exact bytes, and what a save does to files
 * already on disk. Fill gives pictures known samples, ExpectedFile builds the matching file
 * without calling the writer, and tests compare the two. The SaveMends tests start from an old
 * file in a temporary folder, try a save that must either fail or replace its target, then look at
 * the file and the folder listing. Steps that change a limit or the user id of a whole process run
 * in a child, so the test program keeps its own.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <csignal>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "image/KRgb.h"
#include "tests/core/FileTestSupport.h"
#ifdef _WIN32
#include "tests/support/WindowsFiles.h"
#endif

namespace {

namespace fs = std::filesystem;
using ktest::Bytes;
using ktest::KTempFolder;

// Each plane gets its own formula in x and y, so swapped colours, rows or columns change the
// bytes. The casts wrap modulo 256: with seed 1, B at x 0, y 24 is 255 - 1 - 264 = -10, stored as
// 246.
void Fill(KRgb& picture, int seed) {
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      picture.R[y][x] = static_cast<unsigned char>(seed + 7 * x + 3 * y);
      picture.G[y][x] = static_cast<unsigned char>(seed * 5 + x * y);
      picture.B[y][x] = static_cast<unsigned char>(255 - seed - x - 11 * y);
    }
  }
}

KRgb Picture(int width, int height, int seed = 1) {
  KRgb picture;
  picture.Allocate(width, height);
  Fill(picture, seed);
  return picture;
}

// The file the writer must give, built here by a plain reading of the
// format: 54-byte header, rows bottom first, blue, green, red, zero padding.
Bytes ExpectedFile(const KRgb& picture) {
  // Rows are rounded up to a multiple of 4 bytes: width 5 gives 15, so 16; width 4 gives 12 and
  // stays 12. Width 0 is a case of its own, because the formula would give 0 while the writer is
  // expected to give 4 bytes a row.
  const int stride = picture.Width == 0 ? 4 : (3 * picture.Width + 3) / 4 * 4;
  const auto sizeImage = static_cast<uint32_t>(stride * picture.Height);
  Bytes out = {'B', 'M'};
  ktest::PutLe(out, 54 + sizeImage, 4);
  ktest::PutLe(out, 0, 4);  // both reserved fields
  ktest::PutLe(out, 54, 4);
  ktest::PutLe(out, 40, 4);
  ktest::PutLe(out, static_cast<uint32_t>(picture.Width), 4);
  ktest::PutLe(out, static_cast<uint32_t>(picture.Height), 4);
  ktest::PutLe(out, 1, 2);
  ktest::PutLe(out, 24, 2);
  ktest::PutLe(out, 0, 4);
  ktest::PutLe(out, sizeImage, 4);
  out.resize(out.size() + 16, 0);  // resolutions, colours used, colours important
  for (int y = picture.Height - 1; y >= 0; --y) {
    size_t rowStart = out.size();
    for (int x = 0; x < picture.Width; ++x) {
      out.insert(out.end(), {picture.B[y][x], picture.G[y][x], picture.R[y][x]});
    }
    // The resize appends the zero padding; for width 0 no sample was added, so it makes up the
    // whole 4-byte row.
    out.resize(rowStart + static_cast<size_t>(stride), 0);
  }
  return out;
}

// Copies the half-open range from, from + count. Nothing is checked here, so the range must lie
// within bytes.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

class BmpWriter : public testing::Test {
 protected:
  // Every call in a test writes the same out.bmp, so later saves also replace a file of another
  // length. The check is an EXPECT because an ASSERT can only stand in a function that returns
  // void.
  Bytes SaveAndRead(const KRgb& picture) {
    const std::string path = (folder_ / "out.bmp").string();
    EXPECT_EQ(picture.SaveBmp(path.c_str()), 1);
    return ktest::ReadFile(path);
  }

  KTempFolder folder_;
};

TEST_F(BmpWriter, WritesHeaderAndRowsByteForByte) {
  // The widths cover rows with one padding byte (5, 1 and 13), with none (4) and with padding
  // alone (0 x 3); 0 x 0 leaves just the header.
  const KRgb pictures[] = {Picture(5, 3), Picture(4, 2), Picture(1, 1),
                           Picture(0, 3), Picture(0, 0), Picture(13, 7, 90)};
  for (const KRgb& picture : pictures) {
    SCOPED_TRACE(std::to_string(picture.Width) + " x " + std::to_string(picture.Height));
    EXPECT_EQ(SaveAndRead(picture), ExpectedFile(picture));
  }
}

TEST_F(BmpWriter, HeaderFieldsAsTheFormatTableSays) {
  // Written out by hand rather than taken from ExpectedFile, so that a mistake shared by the
  // writer and that helper would still show.
  const Bytes fiveByThree = {
      'B', 'M', 102, 0, 0, 0,  // bfSize: 54 + 3 rows of 16
      0,   0,   0,   0,        // reserved
      54,  0,   0,   0,        // bfOffBits
      40,  0,   0,   0,        // biSize
      5,   0,   0,   0,        // biWidth
      3,   0,   0,   0,        // biHeight
      1,   0,   24,  0,        // biPlanes, biBitCount
      0,   0,   0,   0,        // biCompression
      48,  0,   0,   0,        // biSizeImage
      0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  };
  EXPECT_EQ(Slice(SaveAndRead(Picture(5, 3)), 0, 54), fiveByThree);

  // Large enough to fill the third byte of the size fields: the stride is 768, and 768 * 256 =
  // 196608, or 0x30000. The 54 header bytes make it 0x30036.
  const Bytes wide = SaveAndRead(Picture(256, 256));
  EXPECT_EQ(Slice(wide, 34, 4), (Bytes{0x00, 0x00, 0x03, 0x00}));  // biSizeImage 196608
  EXPECT_EQ(Slice(wide, 2, 4), (Bytes{0x36, 0x00, 0x03, 0x00}));   // bfSize 196662
  EXPECT_EQ(Slice(SaveAndRead(Picture(640, 1)), 18, 4), (Bytes{0x80, 0x02, 0x00, 0x00}));

  // Three rows of 4 padding bytes after the header: 54 + 12 = 66.
  const Bytes noColumns = SaveAndRead(Picture(0, 3));
  EXPECT_EQ(noColumns.size(), 66u);
  EXPECT_EQ(Slice(noColumns, 54, 12), Bytes(12, 0));
  EXPECT_EQ(SaveAndRead(KRgb()).size(), 54u);
}

TEST_F(BmpWriter, BottomRowComesFirst) {
  KRgb picture = Picture(1, 2);
  picture.R[0][0] = 255;  // row 0 pure red
  picture.G[0][0] = picture.B[0][0] = 0;
  picture.B[1][0] = 255;  // row 1 pure blue
  picture.R[1][0] = picture.G[1][0] = 0;
  // One pixel a row makes a stride of 4: three samples and one padding byte. Blue of row 1 is
  // therefore the first byte after the header, and red of row 0 is the third byte of the second
  // group.
  EXPECT_EQ(Slice(SaveAndRead(picture), 54, 8), (Bytes{0xFF, 0, 0, 0, 0, 0, 0xFF, 0}));
}

TEST_F(BmpWriter, RoundTripThroughLoad) {
  KRgb grey = Picture(3, 2, 40);
  grey.Depth = 8;  // as read from a PGM file: saved at 24 bits all the same
  const KRgb pictures[] = {Picture(7, 5, 3), Picture(1, 1, 200), grey, Picture(0, 3), Picture(0, 0)};
  const std::string path = (folder_ / "round.bmp").string();
  for (const KRgb& picture : pictures) {
    SCOPED_TRACE(std::to_string(picture.Width) + " x " + std::to_string(picture.Height));
    ASSERT_EQ(picture.SaveBmp(path.c_str()), 1);
    KRgb back;
    ASSERT_EQ(back.Load(path.c_str()), 224);
    EXPECT_EQ(back.Depth, 24);
    // The sizes must be asserted before the loops, which index the planes of back with the bounds
    // of picture; a smaller picture would be read past its end.
    ASSERT_EQ(back.Width, picture.Width);
    ASSERT_EQ(back.Height, picture.Height);
    for (int y = 0; y < picture.Height; ++y) {
      for (int x = 0; x < picture.Width; ++x) {
        ASSERT_EQ(back.R[y][x], picture.R[y][x]);
        ASSERT_EQ(back.G[y][x], picture.G[y][x]);
        ASSERT_EQ(back.B[y][x], picture.B[y][x]);
      }
    }
  }
}

// Reads back all that was written to a stream open for both writing and reading. C requires a
// flush or a repositioning between the two, and the rewind also starts the reading at byte 0. The
// caller still has to close the file.
Bytes StreamBytes(FILE* file) {
  std::fflush(file);
  std::rewind(file);
  Bytes bytes;
  // c is an int so that a byte of 0xFF, which the -1 case below writes four times, is not taken
  // for EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) {
    bytes.push_back(static_cast<unsigned char>(c));
  }
  return bytes;
}

TEST(BmpHeader, WriteLongIsLittleEndianTwosComplement) {
  const std::pair<int, Bytes> cases[] = {
      {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {INT_MIN, {0x00, 0x00, 0x00, 0x80}},
      {640, {0x80, 0x02, 0x00, 0x00}},
  };
  for (const auto& [value, bytes] : cases) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    WriteLong(value, file);
    EXPECT_EQ(StreamBytes(file), bytes);
    std::fclose(file);
  }
}

TEST(BmpHeader, OnlyPaletteDepthsAnd24BitsAreWritten) {
  const KRgb picture = Picture(5, 3);
  // A refused depth must return 0 and leave the stream empty, not stop after part of a header.
  for (const int bits : {0, 2, 16, 32}) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(picture.WriteBmpHeader(file, bits, 0), 0) << bits;
    EXPECT_TRUE(StreamBytes(file).empty()) << bits;
    std::fclose(file);
  }
  // 8 bits with 16 colours: stride 8, a colour table announced before the rows.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Width 5 at 8 bits is 5 bytes, rounded up to 8, and three rows make 24. The 16 colours take 4
  // bytes each, so the samples start at 54 + 64 = 118. The call writes only the 54 header bytes;
  // the table is counted in the fields, not written.
  EXPECT_EQ(picture.WriteBmpHeader(file, 8, 16), 1);
  const Bytes header = StreamBytes(file);
  std::fclose(file);
  ASSERT_EQ(header.size(), 54u);
  EXPECT_EQ(Slice(header, 2, 4), (Bytes{142, 0, 0, 0}));   // bfSize 118 + 24
  EXPECT_EQ(Slice(header, 10, 4), (Bytes{118, 0, 0, 0}));  // bfOffBits 54 + 64
  EXPECT_EQ(Slice(header, 28, 2), (Bytes{8, 0}));
  EXPECT_EQ(Slice(header, 34, 4), (Bytes{24, 0, 0, 0}));  // biSizeImage
  EXPECT_EQ(Slice(header, 46, 4), (Bytes{16, 0, 0, 0}));  // biClrUsed
}

// The saves below must not hurt what was there before.
class SaveMends : public testing::Test {
 protected:
  // The old content is plain text of 500 bytes, so it cannot be mistaken for a saved picture,
  // whole or cut short.
  void SetUp() override {
    old_ = ktest::Text(std::string(500, 'Z'));
    target_ = (folder_ / "old.bmp").string();
    ASSERT_TRUE(ktest::WriteFile(target_, old_));
  }

  // The old file unchanged, and nothing else left in the folder.
  void ExpectUntouched(const std::string& folder, const std::set<std::string>& names) {
    EXPECT_EQ(ktest::ReadFile(target_), old_);
    // The set puts the names in sorted order, so callers may give them in any order, but the
    // listing must come back sorted too. A leftover temporary file would show up here as an extra
    // name.
    EXPECT_EQ(ktest::ListFolder(folder), std::vector<std::string>(names.begin(), names.end()));
  }

  KTempFolder folder_;
  // Some tests point this at another file; ExpectUntouched then checks that one against old_.
  std::string target_;
  Bytes old_;
  KRgb picture_ = Picture(40, 30);  // a 3654-byte file
};

TEST_F(SaveMends, FailedWriteKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file-size limit (setrlimit) to make the writes fail; Windows has none, and a full "
                  "disk cannot be made here";
#else
  // A file-size limit makes the system refuse writes past the limit: into
  // the header, into the rows, and at the very last byte.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{54}, rlim_t{100}, rlim_t{3653}}) {
    SCOPED_TRACE(limit);
    // The limit and the signal setting hold for the whole process, and an ordinary process cannot
    // raise a hard limit again, hence the child.
    const std::string failure = ktest::RunInChild([&]() -> std::string {
      // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns an
      // error instead, which SaveBmp has to report as 0.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit fileSize = {limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
        return "setrlimit failed";
      }
      return picture_.SaveBmp(target_.c_str()) == 0 ? "" : "the save succeeded";
    });
    EXPECT_EQ(failure, "");
    ExpectUntouched(folder_.Path().string(), {"old.bmp"});
  }
  // The same picture without the limit is saved.
  EXPECT_EQ(picture_.SaveBmp(target_.c_str()), 1);
  EXPECT_EQ(ktest::ReadFile(target_), ExpectedFile(picture_));
#endif
}

#ifndef _WIN32
// Runs body as an ordinary user (as root every permission test would pass)
// and gives what it returned, or why it could not run.
std::string AsOrdinaryUser(const std::function<int()>& body) {
  return ktest::RunInChild([&]() -> std::string {
    if (geteuid() == 0) {
      const gid_t nobody = 65534;
      // The order matters: after setuid the process no longer has the right to change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        return "cannot become an ordinary user";
      }
    }
    return std::to_string(body());
  });
}
#endif

TEST_F(SaveMends, ReadOnlyFolderOrFileGivesZero) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits, run as another user; on Windows see ReadOnlyAttributeGivesZero and "
                  "LockedFileGivesZero";
#else
  const std::string readOnly = (folder_ / "locked").string();
  ASSERT_EQ(mkdir(readOnly.c_str(), 0755), 0);
  target_ = readOnly + "/old.bmp";
  // The file has to be made before the folder loses its write permission below.
  ASSERT_TRUE(ktest::WriteFile(target_, old_));
  ASSERT_EQ(chmod(target_.c_str(), 0666), 0);  // the file itself is writable
  ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
  const std::string fresh = readOnly + "/new.bmp";
  EXPECT_EQ(AsOrdinaryUser([&] { return picture_.SaveBmp(target_.c_str()); }), "0");
  EXPECT_EQ(AsOrdinaryUser([&] { return picture_.SaveBmp(fresh.c_str()); }), "0");
  ExpectUntouched(readOnly, {"old.bmp"});

  // A read-only file in a writable folder: an overwrite in place would have
  // been refused, so replacing it is refused too.
  const std::string open = (folder_ / "open").string();
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  // The mode given to mkdir is cut by the umask (0777 becomes 0755 under 022), while chmod sets it
  // in full, so the other user can write here.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  target_ = open + "/old.bmp";
  ASSERT_TRUE(ktest::WriteFile(target_, old_));
  // Renaming a new file over this one needs write permission on the folder alone and would
  // succeed, so the save must look at the permission of the file itself.
  ASSERT_EQ(chmod(target_.c_str(), 0444), 0);
  EXPECT_EQ(AsOrdinaryUser([&] { return picture_.SaveBmp(target_.c_str()); }), "0");
  ExpectUntouched(open, {"old.bmp"});
#endif
}

TEST_F(SaveMends, TargetsThatCannotBeFilesGiveZero) {
  const std::string directory = (folder_ / "folder.bmp").u8string();
  ASSERT_TRUE(ktest::MakeFolder(directory));
  const std::string sep(1, ktest::kSeparator);
  // In order: a folder, the same with a trailing separator, a file in a folder that does not
  // exist, a file below a regular file, and an empty name.
  std::vector<std::string> paths = {directory, directory + sep, (folder_ / "missing" / "new.bmp").u8string(),
                                    target_ + sep + "new.bmp", ""};
  std::set<std::string> names = {"old.bmp", "folder.bmp"};
#ifdef _WIN32
  // Device names, also with a folder or an extension before them, as
  // Windows reads them.
  for (const char* device : {"NUL", "CON", "COM1", "nul.bmp", "\\\\.\\NUL"}) {
    // NUL takes any write and discards it, so a save that merely opened it would seem to succeed.
    paths.push_back(device);
  }
  paths.push_back((folder_ / "NUL").u8string());
  paths.push_back((folder_ / "com1.bmp").u8string());
#else
  const std::string fifo = (folder_ / "fifo.bmp").string();
  // Opening a FIFO for writing blocks until a reader comes, so a save that simply opened it would
  // hang here. The FIFO must also still be in the folder afterwards.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  paths.push_back(fifo);
  names.insert("fifo.bmp");
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(picture_.SaveBmp(path.c_str()), 0);
  }
  EXPECT_EQ(picture_.SaveBmp(nullptr), 0);
  EXPECT_TRUE(ktest::ListFolder(directory).empty());
  ExpectUntouched(folder_.Path().u8string(), names);
}

TEST_F(SaveMends, SizesBeyondTheHeaderFieldsAreRefusedBeforeAnyWrite) {
#ifdef _WIN32
  GTEST_SKIP() << "proves that nothing is written with a file-size limit of 0 (setrlimit), which Windows "
                  "lacks; the refusal itself is portable code";
#else
  // Stand-in planes: a refusal must come before a single sample is read.
  unsigned char sample[1] = {0};
  unsigned char* rows[1] = {sample};
  struct Size {
    int Width;
    int Height;
  };
  // Each size is the smallest to cross its bound of 2147483647: 24 * 89478486 = 2147483664; 4 *
  // 536870912 = 2147483648; and 4 * 536870899 + 54 = 2147483650, where the image size alone,
  // 2147483596, would still fit.
  const Size sizes[] = {
      {89478486, 1},   // 24 x width beyond the signed 32-bit range
      {0, 536870912},  // height x stride
      {0, 536870899},  // bfSize only
  };
  const std::string fresh = (folder_ / "new.bmp").string();
  // Any write at all would end the child with SIGXFSZ.
  const std::string failure = ktest::RunInChild([&]() -> std::string {
    const rlimit none = {0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) {
      return "setrlimit failed";
    }
    int wrong = 0;
    for (const Size& size : sizes) {
      KRgb fake;
      fake.Width = size.Width;
      fake.Height = size.Height;
      fake.R = fake.G = fake.B = size.Width > 0 ? rows : nullptr;
      wrong += fake.SaveBmp(fresh.c_str()) != 0;
      // Creating an empty file writes no bytes and so raises no signal; it has to be looked for
      // separately.
      wrong += access(fresh.c_str(), F_OK) == 0;
      // The planes are arrays on the stack, so they are detached and the sizes cleared before fake
      // is destroyed and could treat them as its own.
      fake.R = fake.G = fake.B = nullptr;
      fake.Width = fake.Height = 0;
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " sizes saved or left a file";
  });
  EXPECT_EQ(failure, "");
  ExpectUntouched(folder_.Path().string(), {"old.bmp"});
#endif
}

TEST_F(SaveMends, SymbolicLinkStaysALink) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need a privilege that tests do not have";
#else
  const std::string sub = (folder_ / "sub").string();
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string real = sub + "/real.bmp";
  ASSERT_TRUE(ktest::WriteFile(real, ktest::Text(std::string(9000, 'x'))));  // longer than the new file
  const std::string link = (folder_ / "link.bmp").string();
  const std::string chain = (folder_ / "chain.bmp").string();
  const std::string dangling = (folder_ / "dangling.bmp").string();
  // Relative link targets count from the folder that holds the link, not from the current
  // directory, and the save has to resolve them in the same way.
  ASSERT_EQ(symlink("sub/real.bmp", link.c_str()), 0);
  ASSERT_EQ(symlink("link.bmp", chain.c_str()), 0);
  // The target does not exist yet: the save must create it in sub and keep the link.
  ASSERT_EQ(symlink("sub/made.bmp", dangling.c_str()), 0);

  for (const std::string& path : {link, chain, dangling}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(picture_.SaveBmp(path.c_str()), 1);
    struct stat status;
    // lstat describes the link itself, where stat would follow it and report the file behind it.
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ktest::ReadFile(path), ExpectedFile(picture_));
  }
  EXPECT_EQ(ktest::ReadFile(real), ExpectedFile(picture_));
  EXPECT_EQ(ktest::ReadFile(sub + "/made.bmp"), ExpectedFile(picture_));
  EXPECT_EQ(ktest::ListFolder(sub), (std::vector<std::string>{"made.bmp", "real.bmp"}));
  ExpectUntouched(folder_.Path().string(), {"old.bmp", "sub", "link.bmp", "chain.bmp", "dangling.bmp"});
#endif
}

#ifndef _WIN32
// Gives the permission bits with set-id and sticky bits but without the file type. If stat fails,
// the zeroed status gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}
#endif

TEST_F(SaveMends, PermissionBitsAreKeptOrComeFromTheUmask) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits and umask; on Windows see AttributesAreKept";
#else
  // 0640 differs from the 0644 that a new file would get under the common umask of 022, so it
  // shows that the old mode was carried over.
  ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
  ASSERT_EQ(picture_.SaveBmp(target_.c_str()), 1);
  EXPECT_EQ(ModeOf(target_), 0640u);
  EXPECT_EQ(ktest::ReadFile(target_), ExpectedFile(picture_));

  // The umask belongs to the whole process and is put back after the loop. The checks in between
  // are EXPECTs, since a failing ASSERT would return before that.
  const mode_t saved = umask(0);
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    umask(mask);
    const std::string fresh = (folder_ / ("new" + std::to_string(mask) + ".bmp")).string();
    EXPECT_EQ(picture_.SaveBmp(fresh.c_str()), 1);
    // The three masks give 0644, 0600 and 0666.
    EXPECT_EQ(ModeOf(fresh), 0666u & ~mask) << mask;
  }
  umask(saved);
#endif
}

#ifdef _WIN32
// What stops an overwrite in place on Windows stops a save too, and leaves
// the old file and the folder as they were.
TEST_F(SaveMends, ReadOnlyAttributeGivesZero) {
  ASSERT_TRUE(ktest::SetReadOnly(target_, true));
  EXPECT_EQ(picture_.SaveBmp(target_.c_str()), 0);
  ExpectUntouched(folder_.Path().u8string(), {"old.bmp"});
  // With the attribute cleared the same save succeeds, which shows that the attribute alone caused
  // the refusal.
  ASSERT_TRUE(ktest::SetReadOnly(target_, false));
  EXPECT_EQ(picture_.SaveBmp(target_.c_str()), 1);
}

TEST_F(SaveMends, LockedFileGivesZero) {
  {
    // The inner block releases the lock before ExpectUntouched reads the file.
    ktest::KLockedFile lock(target_);
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(picture_.SaveBmp(target_.c_str()), 0);
  }
  ExpectUntouched(folder_.Path().u8string(), {"old.bmp"});
}

// A replaced file keeps its attributes (hidden here); a new one has none.
TEST_F(SaveMends, AttributesAreKept) {
  ASSERT_TRUE(ktest::SetAttributes(target_, ktest::kHidden | ktest::kArchive));
  ASSERT_EQ(picture_.SaveBmp(target_.c_str()), 1);
  EXPECT_EQ(ktest::ReadFile(target_), ExpectedFile(picture_));
  // Only these two bits are compared, so other attributes may differ.
  EXPECT_EQ(ktest::AttributesOf(target_) & (ktest::kHidden | ktest::kArchive),
            ktest::kHidden | ktest::kArchive);
  const std::string fresh = (folder_ / "new.bmp").u8string();
  ASSERT_EQ(picture_.SaveBmp(fresh.c_str()), 1);
  EXPECT_EQ(ktest::AttributesOf(fresh) & ktest::kHidden, 0u);
}

TEST_F(SaveMends, JapaneseNameIsSavedAndLoaded) {
  // The name goes to SaveBmp and Load as UTF-8 in plain chars, and both must read it so to reach
  // the same file.
  const std::string name = (folder_.Path() / fs::u8path("保存した写真.bmp")).u8string();
  ASSERT_EQ(picture_.SaveBmp(name.c_str()), 1);
  EXPECT_EQ(ktest::ReadFile(name), ExpectedFile(picture_));
  KRgb back;
  EXPECT_EQ(back.Load(name.c_str()), 224);
  ExpectUntouched(folder_.Path().u8string(), {"old.bmp", "保存した写真.bmp"});
}
#endif

}  // namespace
