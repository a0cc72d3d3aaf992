// The texts of the system's causes and of the readers' and writers' failure
// kinds. The Japanese are plain polite sentences, as the system's own
// messages are; "フォルダー" is written as Windows writes it.
#include "image/KProblemTexts.h"

#include <iterator>

#include "image/KFileSystem.h"

namespace {

// Turns a load or save problem, or a bare system error, into words for the user in English or
// Japanese. A problem's system cause is considered first; only when it is None does the text come
// from the reader's or writer's own account, which is the stored Reason in English and a table
// entry for the failure kind in Japanese. System causes are looked up in one table for both
// languages, and Other has the error number and the system's message added.
struct KCauseText {
  KSystemCause Cause;
  const char* English;
  const char* Japanese;
};

// The English entries are fragments without a full stop, the Japanese ones whole sentences. Other
// is the exception: its Japanese ends without "。" because JapaneseText adds the number and the
// closing mark. Other must stay the last row, since CauseRow falls back on the last one.
constexpr KCauseText kCauseTexts[] = {
    {KSystemCause::None, "", ""},
    {KSystemCause::NotFound, "the file does not exist", "ファイルが見つかりません。"},
    {KSystemCause::FolderMissing, "the folder does not exist", "フォルダーが見つかりません。"},
    {KSystemCause::IsFolder, "it is a folder, not a file", "ファイルではなくフォルダーです。"},
    {KSystemCause::NotPermitted, "access is not permitted", "アクセスが許可されていません。"},
    {KSystemCause::ReadOnlyFile, "the file is read-only", "ファイルが読み取り専用です。"},
    {KSystemCause::ReadOnlyFolder, "the folder is read-only", "フォルダーが読み取り専用です。"},
    {KSystemCause::ReadOnlyMedium, "the disk is read-only", "ディスクが書き込み禁止になっています。"},
    {KSystemCause::DiskFull, "the disk is full", "ディスクの空き容量が足りません。"},
    {KSystemCause::NameTooLong, "the name is too long", "ファイル名が長すぎます。"},
    {KSystemCause::BadName, "the name is not a valid file name", "ファイル名が正しくありません。"},
    {KSystemCause::Device, "it is a device, not a file", "ファイルではなくデバイスです。"},
    {KSystemCause::InUse, "another program is using the file", "ほかのプログラムが使用中です。"},
    {KSystemCause::Other, "system error", "エラーが発生しました"},
};

// There is no English column, because EnglishReason takes its words from the problem's Reason.
struct KLoadFailureText {
  KLoadFailure Failure;
  const char* Japanese;
};

constexpr KLoadFailureText kLoadFailureTexts[] = {
    {KLoadFailure::None, ""},
    {KLoadFailure::Unreadable, "ファイルを読み込めません。"},
    {KLoadFailure::NotAPicture, "このプログラムでは読めない形式です。"},
    {KLoadFailure::UnsupportedBmp, "このプログラムでは読めない種類の BMP です。"},
    {KLoadFailure::TooLarge, "画像が大きすぎます。"},
    {KLoadFailure::OutOfMemory, "メモリが足りません。"},
    {KLoadFailure::Truncated, "ファイルが途中で終わっています。"},
    {KLoadFailure::Damaged, "ファイルが壊れています。"},
    {KLoadFailure::Unsupported, "このプログラムでは読めない種類の画像です。"},
};

struct KSaveFailureText {
  KSaveFailure Failure;
  const char* Japanese;
};

// Unwritable and NotWritable are easily confused: the first says the file cannot be written to,
// the second that the picture cannot be saved in this format.
constexpr KSaveFailureText kSaveFailureTexts[] = {
    {KSaveFailure::None, ""},
    {KSaveFailure::Unwritable, "ファイルに書き込めません。"},
    {KSaveFailure::NotWritable, "この画像はこの形式では保存できません。"},
    {KSaveFailure::OutOfMemory, "メモリが足りません。"},
};

// The reference points into a constant table, so it stays valid for the whole run.
const KCauseText& CauseRow(KSystemCause cause) {
  for (const KCauseText& row : kCauseTexts) {
    if (row.Cause == cause) {
      return row;
    }
  }
  return kCauseTexts[std::size(kCauseTexts) - 1];  // Other
}

}  // namespace

std::string EnglishText(const KSystemError& error) {
  const KCauseText& row = CauseRow(error.Cause);
  if (error.Cause != KSystemCause::Other) {
    return row.English;
  }
  const std::string words = KFileSystem::SystemMessage(error.Code, KFileSystem::KMessageLanguage::English);
  // With code 5 and the message "X" this gives "system error 5: X"; with an empty message it stops
  // after the number.
  return std::string(row.English) + " " + std::to_string(error.Code) + (words.empty() ? "" : ": " + words);
}

std::string JapaneseText(const KSystemError& error) {
  const KCauseText& row = CauseRow(error.Cause);
  if (error.Cause != KSystemCause::Other) {
    return row.Japanese;
  }
  const std::string words = KFileSystem::SystemMessage(error.Code, KFileSystem::KMessageLanguage::User);
  // The bracket and the full stop complete the sentence the table row leaves open. Code 5 without
  // a message gives "エラーが発生しました（エラー番号 5）。".
  return std::string(row.Japanese) + "（エラー番号 " + std::to_string(error.Code) +
         (words.empty() ? "" : ": " + words) + "）。";
}

std::string JapaneseText(KLoadFailure failure) {
  for (const KLoadFailureText& row : kLoadFailureTexts) {
    if (row.Failure == failure) {
      return row.Japanese;
    }
  }
  // A kind without a row gives the same empty text as None, so a new KLoadFailure needs a row to
  // be seen by the user.
  return "";
}

std::string JapaneseText(KSaveFailure failure) {
  for (const KSaveFailureText& row : kSaveFailureTexts) {
    if (row.Failure == failure) {
      return row.Japanese;
    }
  }
  return "";
}

std::string EnglishReason(const KLoadProblem& problem) {
  // A system cause hides Reason completely; the two are never joined.
  return problem.SystemError.Cause != KSystemCause::None ? EnglishText(problem.SystemError) : problem.Reason;
}

std::string EnglishReason(const KSaveProblem& problem) {
  return problem.SystemError.Cause != KSystemCause::None ? EnglishText(problem.SystemError) : problem.Reason;
}

std::string JapaneseReason(const KLoadProblem& problem) {
  // The fallback is chosen by Failure alone, so details that stand only in Reason do not reach the
  // Japanese text.
  return problem.SystemError.Cause != KSystemCause::None ? JapaneseText(problem.SystemError)
                                                         : JapaneseText(problem.Failure);
}

std::string JapaneseReason(const KSaveProblem& problem) {
  return problem.SystemError.Cause != KSystemCause::None ? JapaneseText(problem.SystemError)
                                                         : JapaneseText(problem.Failure);
}
