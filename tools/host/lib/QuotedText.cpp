/*
 * Turns UTF-16 text into one quoted, escaped word and back. quote() walks the code units and
 * escapes whatever would end the word early, cannot be printed or is half of a surrogate pair.
 * unquote() undoes this from a given position and moves the position past the word, and
 * unquoteWhole() also demands that nothing follows. A failed unquote() leaves position and output
 * alone and sets just the error text.
 */
#include "tools/host/lib/QuotedText.h"

#include <cstdio>

namespace host {
namespace {

bool isHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void appendCodeUnit(std::wstring& out, const wchar_t* format, unsigned value) {
    wchar_t buffer[16];
    swprintf(buffer, 16, format, value);
    out += buffer;
}

int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Checks the remaining length first, so an escape cut off by the end of the text is refused
// instead of read past. "41" gives 4 * 16 + 1 = 65. After a failure value may hold a partial
// number.
bool readHex(const std::wstring& text, size_t pos, size_t digits, unsigned& value) {
    if (pos + digits > text.size()) return false;
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = hexDigit(text[pos + i]);
        if (d < 0) return false;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return true;
}

}  // namespace

std::wstring quote(const wchar_t* text, size_t length) {
    std::wstring out = L"\"";
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        switch (c) {
        case L'\\': out += L"\\\\"; continue;
        case L'"': out += L"\\\""; continue;
        case L'\n': out += L"\\n"; continue;
        case L'\r': out += L"\\r"; continue;
        case L'\t': out += L"\\t"; continue;
        case L'\0': out += L"\\0"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            // Two digits exactly, because unquote() takes exactly two: in \x011 the last 1 is a
            // character of its own.
            appendCodeUnit(out, L"\\x%02X", c);
        } else if (isHigh(c) && i + 1 < length && isLow(text[i + 1])) {
            out += c;
            out += text[++i];
        } else if (isHigh(c) || isLow(c)) {
            appendCodeUnit(out, L"\\u%04X", c);
        } else {
            out += c;
        }
    }
    out += L'"';
    return out;
}

std::wstring quote(const std::wstring& text) { return quote(text.data(), text.size()); }

bool unquote(const std::wstring& text, size_t& pos, std::wstring& out, std::wstring& error) {
    if (pos >= text.size() || text[pos] != L'"') {
        error = L"expected a quoted string";
        return false;
    }
    std::wstring result;
    size_t i = pos + 1;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (c == L'"') {
            out = result;
            pos = i + 1;
            return true;
        }
        if (c != L'\\') {
            result += c;
            ++i;
            continue;
        }
        // A backslash as the last character has no escape letter; leaving the loop reports it as a
        // missing closing quote.
        if (i + 1 >= text.size()) break;
        const wchar_t e = text[i + 1];
        unsigned value = 0;
        // The break in each case leaves just the switch; the loop goes on at the i that the case
        // moved past its escape.
        switch (e) {
        case L'\\': result += L'\\'; i += 2; break;
        case L'"': result += L'"'; i += 2; break;
        case L'n': result += L'\n'; i += 2; break;
        case L'r': result += L'\r'; i += 2; break;
        case L't': result += L'\t'; i += 2; break;
        case L'0': result += L'\0'; i += 2; break;
        case L'x':
            if (!readHex(text, i + 2, 2, value)) {
                error = L"\\x needs two hex digits";
                return false;
            }
            result += static_cast<wchar_t>(value);
            i += 4;
            break;
        case L'u':
            if (!readHex(text, i + 2, 4, value)) {
                error = L"\\u needs four hex digits";
                return false;
            }
            result += static_cast<wchar_t>(value);
            i += 6;
            break;
        default:
            error = std::wstring(L"unknown escape \\") + e;
            return false;
        }
    }
    error = L"missing closing quote";
    return false;
}

bool unquoteWhole(const std::wstring& text, std::wstring& out, std::wstring& error) {
    size_t pos = 0;
    if (!unquote(text, pos, out, error)) return false;
    // For "a"b the closing quote leaves pos at 3 of 4 characters, so the text is refused, though
    // out already holds a.
    if (pos != text.size()) {
        error = L"text after the closing quote";
        return false;
    }
    return true;
}

}  // namespace host
