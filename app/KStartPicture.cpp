#include "app/KStartPicture.h"

#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "image/KRgb.h"
#include "util/LongPath.h"

namespace {

// What the reading thread fills in. It lies on the heap and changes hands
// whole: a KRgb returned through the future would be copied, 36 MB at
// 12 megapixels.
struct KReadAhead {
  std::string Path;
  KRgb Picture;
  KLoadProblem Problem;
  int Code = 0;
};

// Touched by the main thread only; the reading thread writes the record
// until the future is ready.
std::unique_ptr<KReadAhead> Record;
std::future<void> Reading;

}  // namespace

namespace KStartPicture {

void Begin(int argc, char** argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr || Reading.valid()) {
    return;
  }
  // As FormShow puts the argument into FileName and expands it: a path that
  // does not fit is refused there, so it is not read here either.
  const size_t length = std::strlen(argv[1]);
  char path[1024] = {};
  if (length >= sizeof path) {
    return;
  }
  std::memcpy(path, argv[1], length + 1);
  ExpandLongPath(path);
  try {
    auto record = std::make_unique<KReadAhead>();
    record->Path = path;
    KReadAhead* const read = record.get();
    Reading = std::async(std::launch::async,
                         [read] { read->Code = read->Picture.Load(read->Path.c_str(), read->Problem); });
    Record = std::move(record);
  } catch (const std::exception&) {
    // No thread or no memory to be had (std::system_error, std::bad_alloc):
    // the window reads the picture itself, as without a read ahead.
  }
}

int Load(KRgb& picture, const char* path, KLoadProblem& problem) {
  if (!Reading.valid()) {
    return picture.Load(path, problem);
  }
  std::future<void> reading = std::move(Reading);
  const std::unique_ptr<KReadAhead> read = std::move(Record);
  if (read->Path != path) {
    // Not left running beside the read asked for.
    reading.wait();
    return picture.Load(path, problem);
  }
  // As Load does before it reads: a read that throws leaves the picture
  // empty.
  KRgb().Swap(picture);
  reading.get();
  picture.Swap(read->Picture);
  problem = std::move(read->Problem);
  return read->Code;
}

int Load(KRgb& picture, const char* path) {
  KLoadProblem problem;
  return Load(picture, path, problem);
}

}  // namespace KStartPicture
