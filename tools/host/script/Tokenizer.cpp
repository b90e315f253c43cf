/*
 * Cuts a line into words in one pass, with one flag for being inside a word and one for being
 * inside quotes, and fails only when a quote is left open.
 */
#include "tools/host/script/Tokenizer.h"

namespace host {

bool splitWords(const std::wstring& line, std::vector<std::wstring>& words, std::wstring& error) {
    words.clear();
    std::wstring word;
    bool inWord = false, inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (inQuotes) {
            word += c;
            if (c == L'\\' && i + 1 < line.size()) {
                // Taking the escaped character here keeps \" from ending the quotes.
                word += line[++i];
            } else if (c == L'"') {
                inQuotes = false;
            }
            continue;
        }
        if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // Set for a bare "" too, so empty quoted text still counts as a word.
        inWord = true;
        word += c;
        if (c == L'"') inQuotes = true;
    }
    if (inQuotes) {
        error = L"missing closing quote";
        return false;
    }
    if (inWord) words.push_back(word);
    return true;
}

}  // namespace host
