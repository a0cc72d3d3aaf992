// The words for the system's causes and the failure kinds, in quorrel-cli's
// English and the window's Japanese.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "image/KProblemTexts.h"

namespace {

constexpr KSystemCause kCauses[] = {
    KSystemCause::NotFound,       KSystemCause::FolderMissing, KSystemCause::IsFolder,
    KSystemCause::NotPermitted,   KSystemCause::ReadOnlyFile,  KSystemCause::ReadOnlyFolder,
    KSystemCause::ReadOnlyMedium, KSystemCause::DiskFull,      KSystemCause::NameTooLong,
    KSystemCause::BadName,        KSystemCause::Device,        KSystemCause::InUse,
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each cause has words of its own in both languages: English in lower case
// without a final full stop (it follows the box's text on the line), and a
// Japanese sentence.
TEST(ProblemTexts, EveryCauseHasWordsOfItsOwnInBothLanguages) {
  std::set<std::string> english;
  std::set<std::string> japanese;
  for (const KSystemCause cause : kCauses) {
    const KSystemError error{cause, 1};
    const std::string en = EnglishText(error);
    const std::string ja = JapaneseText(error);
    SCOPED_TRACE(en);
    EXPECT_TRUE(english.insert(en).second) << "told apart from every other cause";
    EXPECT_TRUE(japanese.insert(ja).second) << ja;
    ASSERT_FALSE(en.empty());
    EXPECT_TRUE(en[0] >= 'a' && en[0] <= 'z');
    EXPECT_NE(en.back(), '.');
    EXPECT_TRUE(EndsWith(ja, "。")) << ja;
  }
  EXPECT_EQ(EnglishText(KSystemError()), "");
  EXPECT_EQ(JapaneseText(KSystemError()), "");
}

// Any other code is shown with its number and the system's own words.
TEST(ProblemTexts, OtherCodesGiveTheSystemsWordsAndNumber) {
#ifdef _WIN32
  const KSystemError error{KSystemCause::Other, 1117};  // ERROR_IO_DEVICE
  const std::string english = EnglishText(error);
  EXPECT_EQ(english.rfind("system error 1117: ", 0), 0u) << english;
  EXPECT_GT(english.size(), std::string("system error 1117: ").size());
#else
  const KSystemError error{KSystemCause::Other, EIO};
  EXPECT_EQ(EnglishText(error), "system error " + std::to_string(EIO) + ": Input/output error");
#endif
  const std::string japanese = JapaneseText(error);
  EXPECT_EQ(japanese.rfind("エラーが発生しました（エラー番号 " + std::to_string(error.Code) + ": ", 0), 0u)
      << japanese;
  EXPECT_TRUE(EndsWith(japanese, "）。")) << japanese;
}

// The reason is the system's cause where the system refused the file, else
// the reader's or writer's words, or (in Japanese) the kind's sentence.
TEST(ProblemTexts, ReasonsTakeTheSystemsCauseFirst) {
  KLoadProblem load;
  load.Failure = KLoadFailure::Unreadable;
  load.Reason = "the file cannot be read";
  load.SystemError = {KSystemCause::NotFound, 2};
  EXPECT_EQ(EnglishReason(load), "the file does not exist");
  EXPECT_EQ(JapaneseReason(load), "ファイルが見つかりません。");
  load.SystemError = KSystemError();
  load.Failure = KLoadFailure::Truncated;
  load.Reason = "the PNG file ends early";
  EXPECT_EQ(EnglishReason(load), "the PNG file ends early");
  EXPECT_EQ(JapaneseReason(load), "ファイルが途中で終わっています。");

  KSaveProblem save;
  save.Failure = KSaveFailure::Unwritable;
  save.Reason = "the file cannot be written";
  save.SystemError = {KSystemCause::DiskFull, 28};
  EXPECT_EQ(EnglishReason(save), "the disk is full");
  EXPECT_EQ(JapaneseReason(save), "ディスクの空き容量が足りません。");
  save.SystemError = KSystemError();
  save.Failure = KSaveFailure::NotWritable;
  save.Reason = "a PNG cannot hold a picture without pixels";
  EXPECT_EQ(EnglishReason(save), "a PNG cannot hold a picture without pixels");
  EXPECT_EQ(JapaneseReason(save), "この画像はこの形式では保存できません。");
}

// Every failure kind has a sentence of its own for the window.
TEST(ProblemTexts, EveryFailureKindHasAJapaneseSentence) {
  std::set<std::string> seen;
  for (const KLoadFailure failure :
       {KLoadFailure::Unreadable, KLoadFailure::NotAPicture, KLoadFailure::UnsupportedBmp,
        KLoadFailure::TooLarge, KLoadFailure::OutOfMemory, KLoadFailure::Truncated, KLoadFailure::Damaged,
        KLoadFailure::Unsupported}) {
    const std::string text = JapaneseText(failure);
    EXPECT_TRUE(EndsWith(text, "。")) << text;
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
  for (const KSaveFailure failure : {KSaveFailure::Unwritable, KSaveFailure::NotWritable}) {
    const std::string text = JapaneseText(failure);
    EXPECT_TRUE(EndsWith(text, "。")) << text;
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
  EXPECT_EQ(JapaneseText(KSaveFailure::OutOfMemory), JapaneseText(KLoadFailure::OutOfMemory));
  EXPECT_EQ(JapaneseText(KLoadFailure::None), "");
}

}  // namespace
