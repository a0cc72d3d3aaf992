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

int KRgb::Load(const char* path, KLoadProblem& problem) {
  DiscardPicture(*this);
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
    code = ReadPicture(source, *this, problem);
  }
  std::fclose(file);
  return code;
}

int KRgb::Save(const char* path) const {
  KSaveProblem problem;
  return Save(path, problem);
}

int KRgb::Save(const char* path, KSaveProblem& problem) const {
  return WritePicture(FormatForName(path).Write, *this, path, problem);
}
