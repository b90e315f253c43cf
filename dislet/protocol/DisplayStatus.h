// What the display layer reports back to the extension object: the error
// code and text, the text received from the display (the object's String)
// and the letter of the last framed command that expects a reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dislet {

// The display's text is kept up to this many bytes, the newest: a chattering
// display or a noisy line must not grow it without end inside the host.
inline constexpr std::size_t kReceivedTextLimit = 64 * 1024;

struct DisplayStatus {
    int32_t lastError = 0;
    std::string errorDescription;   // 1251
    std::string text;               // 1251; the object's String
    std::string lastCommandLetter;  // one character, empty until the first framed command
};

// Appends text the display sent, dropping the oldest beyond the limit.
inline void appendReceivedText(DisplayStatus& status, const std::string& text) {
    status.text += text;
    if (status.text.size() > kReceivedTextLimit) status.text.erase(0, status.text.size() - kReceivedTextLimit);
}

}  // namespace dislet
