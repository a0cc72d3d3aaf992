// The picture's file entry points: a file opened and handed to the reader its
// first bytes choose, and a picture written in the format its target name
// chooses, both through the table of formats.
#include <cstdio>

#include "KFileBytes.h"
#include "KFileSystem.h"
#include "KRgb.h"
#include "KRgbStorage.h"
#include "formats/KPictureFormats.h"

int KRgb::Load(const char* path) {
  KLoadProblem problem;
  return Load(path, problem);
}

int KRgb::Load(const char* path, KLoadFailure& failure) {
  KLoadProblem problem;
  const int code = Load(path, problem);
  failure = problem.Failure;
  return code;
}

namespace {

// Opens the file and hands it to read, a reading through the table.
template <typename KRead>
int ReadFile(const char* path, KRgb& picture, KLoadProblem& problem, KRead read) {
  DiscardPicture(picture);
  problem = KLoadProblem();
  KSystemError refused;
  FILE* file = KFileSystem::OpenRegularFile(path, &refused);
  if (file == nullptr) {
    problem.SystemError = refused;
    return RefuseLoad(problem, KLoadFailure::Unreadable, DefaultLoadReason(KLoadFailure::Unreadable));
  }
  int code = 0;
  {
    KByteSource source(file, 0);
    code = read(source);
  }
  std::fclose(file);
  return code;
}

}  // namespace

int KRgb::Load(const char* path, KLoadProblem& problem) {
  return ReadFile(path, *this, problem,
                  [this, &problem](KByteSource& source) { return ReadPicture(source, *this, problem); });
}

int KRgb::LoadPreview(const char* path, int boxWidth, int boxHeight, KPictureSize& size,
                      KLoadProblem& problem) {
  size = KPictureSize();
  return ReadFile(path, *this, problem, [&](KByteSource& source) {
    return ReadPicturePreview(source, boxWidth, boxHeight, *this, size, problem);
  });
}

int KRgb::Save(const char* path) const {
  KSaveProblem problem;
  return Save(path, problem);
}

int KRgb::Save(const char* path, KSaveProblem& problem) const {
  return WritePicture(FormatForName(path).Write, *this, path, problem);
}
