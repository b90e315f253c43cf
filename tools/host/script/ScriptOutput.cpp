/*
 * Converts each answer to UTF-8, appends a newline, then writes and flushes it.
 */
#include "tools/host/script/ScriptOutput.h"

#include "tools/host/lib/Utf8.h"

namespace host {

void StreamOutput::line(const std::wstring& text) {
    const std::string bytes = toUtf8(text) + "\n";
    fwrite(bytes.data(), 1, bytes.size(), stream_);
    fflush(stream_);
}

}  // namespace host
