// Where the script's answers go: a UTF-8 stream, or lines kept for a test.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace host {

class ScriptOutput {
public:
    virtual ~ScriptOutput() = default;
    virtual void line(const std::wstring& text) = 0;
};

// UTF-8 bytes with fwrite, one flush per line, so the transcript is complete
// up to the last answer even if a component takes the process down.
class StreamOutput : public ScriptOutput {
public:
    explicit StreamOutput(FILE* stream) : stream_(stream) {}
    void line(const std::wstring& text) override;

private:
    FILE* stream_;
};

class CollectedOutput : public ScriptOutput {
public:
    void line(const std::wstring& text) override { lines.push_back(text); }
    std::vector<std::wstring> lines;
};

}  // namespace host
