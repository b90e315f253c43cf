// The display's error codes and their Russian texts (1251), and the letter of
// the framed command that each refusal is charged to.
#pragma once

#include <cstdint>
#include <string>

#include "dislet/protocol/DisplayStatus.h"

namespace dislet {

enum DisplayError : int32_t {
    kNoError = 0,
    kConnectionError = 1,   // port not opened, no reply, or a 0x00 reply
    kSpeedError = 2,        // letter B
    kCodeTableError = 3,    // letter I
    kClearError = 4,        // letter C
    kCursorError = 5,       // letter P
    kDemoSaveError = 6,     // letter S
    kDemoShowError = 7,     // letter D
};

// The text of a code; empty for 0 and for unknown codes.
const std::string& errorText(int32_t code);

// The code a refusal (NAK) means after the command with this letter; 0 when
// no command has that letter.
int32_t errorForLetter(const std::string& letter);

// Code 1 with its text: the port could not be opened or the display did not answer.
void setConnectionError(DisplayStatus& status);

}  // namespace dislet
