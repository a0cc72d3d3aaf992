// Why a file could not be opened, read or written, in words for the user:
// English for quorrel-cli, Japanese for the window. Each kind has its two
// texts side by side in one table (KProblemTexts.cpp).
#ifndef QUORREL_IMAGE_KPROBLEMTEXTS_H
#define QUORREL_IMAGE_KPROBLEMTEXTS_H

#include <string>

#include "image/KRgb.h"
#include "image/KSystemError.h"

// "the file does not exist": lower case, no final full stop. Other gives
// the system's own words with its code ("system error 5: Input/output
// error"); None gives nothing.
std::string EnglishText(const KSystemError& error);
// 「ファイルが見つかりません。」: one polite sentence. Other gives the system's
// words in the user's language with its code.
std::string JapaneseText(const KSystemError& error);
// 「ファイルが途中で終わっています。」: the kinds of the readers' and writers'
// refusals (the English words of these are the readers' and writers' own).
std::string JapaneseText(KLoadFailure failure);
std::string JapaneseText(KSaveFailure failure);

// Why a load or a save failed: the system's cause where the system refused,
// else the reader's or writer's words (in English) or the kind's text (in
// Japanese).
std::string EnglishReason(const KLoadProblem& problem);
std::string EnglishReason(const KSaveProblem& problem);
std::string JapaneseReason(const KLoadProblem& problem);
std::string JapaneseReason(const KSaveProblem& problem);

#endif
