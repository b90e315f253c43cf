/*
 * Keeps one table that links each error code to its Russian text and to the command letter it is
 * charged to. Lookups scan the table by code or by letter, and setConnectionError writes a code
 * and its text into the status together so that the two agree.
 */
#include "dislet/protocol/DisplayErrors.h"

#include "common/Cp1251.h"
#include "dislet/protocol/DisplayText.h"

namespace dislet {
namespace {

struct ErrorRow {
    int32_t code;
    char letter;        // 0: not charged to a command letter
    std::string text;   // 1251 (written as UTF-8 below)
};

const ErrorRow kErrors[] = {
    {kConnectionError, 0, text::utf8ToCp1251("Ошибка соединения")},
    {kSpeedError, 'B', text::utf8ToCp1251("Ошибка изменения скорости")},
    {kCodeTableError, 'I', text::utf8ToCp1251("Ошибка изменения кодовой таблицы")},
    {kClearError, 'C', text::utf8ToCp1251("Ошибка очистки экрана")},
    {kCursorError, 'P', text::utf8ToCp1251("Ошибка установки курсора")},
    {kDemoSaveError, 'S', text::utf8ToCp1251("Ошибка сохранения демо")},
    {kDemoShowError, 'D', text::utf8ToCp1251("Ошибка показа демо")},
};

}  // namespace

// The reference points into static storage, so it stays valid after the call, also for an unknown
// code.
const std::string& errorText(int32_t code) {
    static const std::string kNone;
    for (const ErrorRow& row : kErrors)
        if (row.code == code) return row.text;
    return kNone;
}

int32_t errorForLetter(const std::string& letter) {
    if (letter.size() != 1) return kNoError;
    // Rows with letter 0 are skipped, so a string holding a single NUL character cannot match the
    // connection error.
    for (const ErrorRow& row : kErrors)
        if (row.letter != 0 && row.letter == letter[0]) return row.code;
    return kNoError;
}

void setConnectionError(DisplayStatus& status) {
    status.lastError = kConnectionError;
    status.errorDescription = errorText(kConnectionError);
}

}  // namespace dislet
