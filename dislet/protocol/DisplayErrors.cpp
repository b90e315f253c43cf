#include "dislet/protocol/DisplayErrors.h"

namespace dislet {
namespace {

struct ErrorRow {
    int32_t code;
    char letter;        // 0: not charged to a command letter
    std::string text;   // 1251
};

const ErrorRow kErrors[] = {
    // "Ошибка соединения"
    {kConnectionError, 0, "\xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xEE\xE5\xE4\xE8\xED\xE5\xED\xE8\xFF"},
    // "Ошибка изменения скорости"
    {kSpeedError, 'B',
     "\xCE\xF8\xE8\xE1\xEA\xE0 \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF \xF1\xEA\xEE\xF0\xEE\xF1\xF2\xE8"},
    // "Ошибка изменения кодовой таблицы"
    {kCodeTableError, 'I',
     "\xCE\xF8\xE8\xE1\xEA\xE0 \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF \xEA\xEE\xE4\xEE\xE2\xEE\xE9 "
     "\xF2\xE0\xE1\xEB\xE8\xF6\xFB"},
    // "Ошибка очистки экрана"
    {kClearError, 'C', "\xCE\xF8\xE8\xE1\xEA\xE0 \xEE\xF7\xE8\xF1\xF2\xEA\xE8 \xFD\xEA\xF0\xE0\xED\xE0"},
    // "Ошибка установки курсора"
    {kCursorError, 'P', "\xCE\xF8\xE8\xE1\xEA\xE0 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8 \xEA\xF3\xF0\xF1\xEE\xF0\xE0"},
    // "Ошибка сохранения демо"
    {kDemoSaveError, 'S', "\xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xEE\xF5\xF0\xE0\xED\xE5\xED\xE8\xFF \xE4\xE5\xEC\xEE"},
    // "Ошибка показа демо"
    {kDemoShowError, 'D', "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xEE\xEA\xE0\xE7\xE0 \xE4\xE5\xEC\xEE"},
};

}  // namespace

const std::string& errorText(int32_t code) {
    static const std::string kNone;
    for (const ErrorRow& row : kErrors)
        if (row.code == code) return row.text;
    return kNone;
}

int32_t errorForLetter(const std::string& letter) {
    if (letter.size() != 1) return kNoError;
    for (const ErrorRow& row : kErrors)
        if (row.letter != 0 && row.letter == letter[0]) return row.code;
    return kNoError;
}

void setConnectionError(DisplayStatus& status) {
    status.codeError = kConnectionError;
    status.errorDescription = errorText(kConnectionError);
}

}  // namespace dislet
