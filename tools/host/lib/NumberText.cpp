/*
 * Converts numbers, currency amounts and OLE dates to text and back. The formatters for reals and
 * floats look for the fewest digits that read back as the same value, and dates fall back to a
 * plain number when whole seconds cannot express them. The parsers return false for text they
 * cannot use up completely. Currency is handled as an integer count of ten-thousandths.
 */
#include "tools/host/lib/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>

#include <windows.h>
#include <oleauto.h>

namespace host {
namespace {

// An empty range counts as no digits, which is how a missing whole part gets refused. Only 0 to 9
// pass, so callers can subtract L'0' or call stoi afterwards.
bool allDigits(const std::wstring& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < L'0' || s[i] > L'9') return false;
    return true;
}

bool dateFromParts(int year, int month, int day, int hour, int minute, int second, double& out) {
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
    return SystemTimeToVariantTime(&st, &out) != 0;
}

std::wstring formatDateWith(double oleDate, wchar_t separator) {
    SYSTEMTIME st = {};
    if (std::isfinite(oleDate) && VariantTimeToSystemTime(oleDate, &st)) {
        double back = 0;
        // Converting back shows whether whole seconds hold the value exactly. 1.5 becomes
        // 1899-12-31 12:00:00 and returns as 1.5, so it prints as a date; a value with a part of a
        // second does not return the same and prints as a number, losing nothing.
        if (SystemTimeToVariantTime(&st, &back) && back == oleDate) {
            wchar_t buffer[32];
            swprintf(buffer, 32, L"%04u-%02u-%02u%lc%02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, separator, st.wHour,
                     st.wMinute, st.wSecond);
            return buffer;
        }
    }
    return formatReal(oleDate);
}

}  // namespace

std::wstring formatReal(double value) {
    if (std::isnan(value)) return L"nan";
    if (std::isinf(value)) return value > 0 ? L"inf" : L"-inf";
    wchar_t buffer[64];
    int precision = 1;
    // Tries more digits until the text reads back as the same double. 17 significant digits are
    // enough for any double, so the loop finds its match by then.
    for (; precision <= 17; ++precision) {
        swprintf(buffer, 64, L"%.*g", precision, value);
        if (wcstod(buffer, nullptr) == value) break;
    }
    // Whole numbers of up to 15 digits keep their digits: 1000, not 1e+03.
    const int exponent = value != 0 ? static_cast<int>(std::floor(std::log10(std::fabs(value)))) : 0;
    // For 1000 one digit is enough and gives 1e+03; the exponent 3 is not below the precision 1,
    // so it is printed again with 4 digits. 1e15 has exponent 15 and keeps its short form. Zero is
    // given exponent 0 because its logarithm is not finite.
    if (exponent >= precision && exponent < 15) swprintf(buffer, 64, L"%.*g", exponent + 1, value);
    return buffer;
}

// The comparison is made as float, so 0.1f prints as 0.1 and not with the extra digits its double
// form would need. Nine digits are enough for any float.
std::wstring formatFloat(float value) {
    if (std::isnan(value)) return L"nan";
    if (std::isinf(value)) return value > 0 ? L"inf" : L"-inf";
    wchar_t buffer[64];
    for (int precision = 1; precision <= 9; ++precision) {
        swprintf(buffer, 64, L"%.*g", precision, static_cast<double>(value));
        if (static_cast<float>(wcstod(buffer, nullptr)) == value) break;
    }
    return buffer;
}

std::wstring formatCurrency(long long scaled) {
    const bool negative = scaled < 0;
    // Magnitude as unsigned so that the smallest value does not overflow.
    const unsigned long long magnitude =
        negative ? static_cast<unsigned long long>(-(scaled + 1)) + 1 : static_cast<unsigned long long>(scaled);
    wchar_t buffer[48];
    // The four decimals are always written, then trimmed: 12500 gives 1.2500 and ends as 1.25. The
    // point stops the trimming of zeros, so 100000 gives 10.0000, then "10." and at last 10.
    swprintf(buffer, 48, L"%s%llu.%04llu", negative ? L"-" : L"", magnitude / 10000, magnitude % 10000);
    std::wstring text = buffer;
    while (text.back() == L'0') text.pop_back();
    if (text.back() == L'.') text.pop_back();
    return text;
}

std::wstring formatDate(double oleDate) { return formatDateWith(oleDate, L' '); }
// With T in place of the blank the date stays a single word; parseDate takes both forms.
std::wstring formatDateWord(double oleDate) { return formatDateWith(oleDate, L'T'); }

bool parseSigned(const std::wstring& text, long long& value) {
    // wcstoll would skip leading blanks, so they are refused beforehand.
    if (text.empty() || iswspace(text[0])) return false;
    errno = 0;
    wchar_t* end = nullptr;
    const long long v = wcstoll(text.c_str(), &end, 0);
    if (errno == ERANGE || end != text.c_str() + text.size()) return false;
    // wcstoll with base 0 reads a leading 0 as octal; the script means decimal.
    size_t digits = (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
    if (text.size() > digits + 1 && text[digits] == L'0' && text[digits + 1] != L'x' && text[digits + 1] != L'X') {
        errno = 0;
        const long long d = wcstoll(text.c_str(), &end, 10);
        if (errno == ERANGE || end != text.c_str() + text.size()) return false;
        value = d;
        return true;
    }
    value = v;
    return true;
}

bool parseUnsigned(const std::wstring& text, unsigned long long& value) {
    // The minus sign is refused here because wcstoull would accept it and wrap the value around.
    if (text.empty() || text[0] == L'-' || iswspace(text[0])) return false;
    long long asSigned = 0;
    // Values up to 2^63 - 1 are settled by parseSigned; the code below is needed for the upper
    // half of the range, such as 0xFFFFFFFFFFFFFFFF.
    if (parseSigned(text, asSigned) && asSigned >= 0) {
        value = static_cast<unsigned long long>(asSigned);
        return true;
    }
    errno = 0;
    wchar_t* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const unsigned long long v = wcstoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno == ERANGE || end != text.c_str() + text.size()) return false;
    value = v;
    return true;
}

bool parseReal(const std::wstring& text, double& value) {
    if (text == L"nan") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (text == L"inf" || text == L"+inf") {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (text == L"-inf") {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (text.empty() || iswspace(text[0])) return false;
    // Keeps out what wcstod would also accept, such as hexadecimal floats or other spellings of
    // infinity and nan. The special words therefore have to be matched before this loop.
    for (wchar_t c : text)
        if (!(iswdigit(c) || c == L'.' || c == L'-' || c == L'+' || c == L'e' || c == L'E')) return false;
    errno = 0;
    wchar_t* end = nullptr;
    const double v = wcstod(text.c_str(), &end);
    // Text too large for a double, such as 1e999, comes back as infinity and is refused here.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Works on digits, not through a double, so no rounding occurs. "-1.5" has the whole part 1 and
// the fraction 5, padded to 5000; 1 * 10000 + 5000 gives 15000, stored as -15000. ".5", "1." and
// more than four decimals are refused.
bool parseCurrency(const std::wstring& text, long long& scaled) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    const size_t dot = text.find(L'.', i);
    const size_t intEnd = dot == std::wstring::npos ? text.size() : dot;
    if (!allDigits(text, i, intEnd)) return false;
    std::wstring fraction = dot == std::wstring::npos ? L"" : text.substr(dot + 1);
    if (dot != std::wstring::npos && (fraction.empty() || fraction.size() > 4 || !allDigits(fraction, 0, fraction.size())))
        return false;
    while (fraction.size() < 4) fraction += L'0';
    const std::wstring whole = text.substr(i, intEnd - i);
    // Fifteen digits keep the magnitude below 10^19, which fits in 64 unsigned bits, so the sum
    // cannot wrap before it is compared with the limit. Leading zeros count too.
    if (whole.size() > 15) return false;
    unsigned long long magnitude = 0;
    for (wchar_t c : whole) magnitude = magnitude * 10 + static_cast<unsigned>(c - L'0');
    unsigned long long parts = 0;
    for (wchar_t c : fraction) parts = parts * 10 + static_cast<unsigned>(c - L'0');
    magnitude = magnitude * 10000 + parts;
    // Within the range of a 64-bit currency: up to 2^63 - 1, or 2^63 when negative.
    const unsigned long long limit = 9223372036854775807ULL + (negative ? 1 : 0);
    if (magnitude > limit) return false;
    // Negating as unsigned avoids signed overflow for a magnitude of 2^63, which has no positive
    // signed counterpart.
    scaled = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

bool parseDate(const std::wstring& text, double& oleDate) {
    // YYYY-MM-DD, then optionally [T ]HH:MM:SS
    if (text.size() >= 10 && text[4] == L'-' && text[7] == L'-' && allDigits(text, 0, 4) && allDigits(text, 5, 7) &&
        allDigits(text, 8, 10)) {
        const int year = std::stoi(text.substr(0, 4));
        const int month = std::stoi(text.substr(5, 2));
        const int day = std::stoi(text.substr(8, 2));
        if (text.size() == 10) return dateFromParts(year, month, day, 0, 0, 0, oleDate);
        if (text.size() == 19 && (text[10] == L'T' || text[10] == L' ') && text[13] == L':' && text[16] == L':' &&
            allDigits(text, 11, 13) && allDigits(text, 14, 16) && allDigits(text, 17, 19)) {
            return dateFromParts(year, month, day, std::stoi(text.substr(11, 2)), std::stoi(text.substr(14, 2)),
                                 std::stoi(text.substr(17, 2)), oleDate);
        }
        // Text that begins as a date but has a wrong tail ends here and is not tried as a number.
        return false;
    }
    double raw = 0;
    // Other text is taken as a raw OLE date number. parseReal accepts nan and inf, which are no
    // dates, hence the second test.
    if (!parseReal(text, raw) || !std::isfinite(raw)) return false;
    oleDate = raw;
    return true;
}

}  // namespace host
