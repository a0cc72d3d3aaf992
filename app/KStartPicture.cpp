#include "app/KStartPicture.h"

#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <system_error>

#include "image/KRgb.h"
#include "platform/vcl/Vcl.h"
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

void Begin() {
  if (ParamCount() == 0 || Reading.valid()) {
    return;
  }
  // As FormShow puts the argument into FileName and expands it: a path that
  // does not fit is refused there, so it is not read here either.
  const std::string argument = ParamStr(1);
  char path[1024] = {};
  if (argument.size() >= sizeof path || argument.find('\0') != std::string::npos) {
    return;
  }
  std::memcpy(path, argument.c_str(), argument.size() + 1);
  ExpandLongPath(path);
  auto record = std::make_unique<KReadAhead>();
  record->Path = path;
  KReadAhead* const read = record.get();
  try {
    Reading = std::async(std::launch::async,
                         [read] { read->Code = read->Picture.Load(read->Path.c_str(), read->Problem); });
  } catch (const std::system_error&) {
    // No thread to be had: the window reads the picture itself, as without
    // a read ahead.
    return;
  }
  Record = std::move(record);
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
