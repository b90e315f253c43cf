// What the display layer reports back to the extension object: the error
// code and text, the text received from the display (the object's String)
// and the letter of the last framed command that expects a reply.
#pragma once

#include <cstdint>
#include <string>

namespace dislet {

struct DisplayStatus {
    int32_t codeError = 0;
    std::string errorDescription;   // 1251
    std::string text;               // 1251; the object's String
    std::string lastCommandLetter;  // one character, empty until the first framed command
};

}  // namespace dislet
