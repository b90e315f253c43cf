/*
 * Keeps typed values in a map sorted by profile and key, and mirrors them to a text file. Loading
 * goes through parse, which replaces the whole map; each change through set, erase or clear
 * rewrites the whole file while the lock is held. set and parse admit only values that storable
 * accepts, the same formatting the writer uses. The methods ending in Locked expect mutex_ to be
 * held already and must not take it again, because std::mutex is not recursive.
 */
#include "tools/host/lib/ProfileStore.h"

#include <windows.h>

#include "tools/host/lib/QuotedText.h"
#include "tools/host/lib/TypedValue.h"
#include "tools/host/lib/Utf8.h"

namespace host {
namespace {

constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

// Strips the carriage return too, so files with Windows line ends parse like those with bare line
// feeds.
std::wstring trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == L' ' || s[b] == L'\t' || s[b] == L'\r')) ++b;
    while (e > b && (s[e - 1] == L' ' || s[e - 1] == L'\t' || s[e - 1] == L'\r')) --e;
    return s.substr(b, e - b);
}

bool readWholeFile(const std::wstring& path, std::string& bytes, bool& missing) {
    missing = false;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // Kept apart from other errors so that load can treat an absent file as an empty store and
        // not as a problem.
        missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
        return false;
    }
    bytes.clear();
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        // Tested before the append, so the buffer does not grow past the limit; a file of exactly
        // 16 MiB is still accepted.
        if (bytes.size() + got > kMaxFileBytes) {
            ok = false;
            break;
        }
        bytes.append(buffer, got);
    }
    CloseHandle(f);
    return ok;
}

// The new text goes to a sibling file that then replaces the real one, so a failed write leaves
// the old file as it was. The sibling is in the same directory, hence on the same volume, which
// MoveFileExW needs without MOVEFILE_COPY_ALLOWED.
bool writeWholeFile(const std::wstring& path, const std::string& bytes) {
    const std::wstring temporary = path + L".tmp";
    HANDLE f = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    // Must come before the move or the delete: the file was opened without sharing, so both would
    // fail while the handle is open.
    CloseHandle(f);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

ProfileStore::ProfileStore(std::wstring file) : file_(std::move(file)) {
    if (!file_.empty()) load();
}

// Decides by trying to format the value and dropping the text, so there is no separate list of
// types to keep in step with the writer.
bool ProfileStore::storable(const VARIANT& value) {
    std::wstring text;
    return formatTypedValue(value, text);
}

bool ProfileStore::get(const std::wstring& profile, const std::wstring& key, VARIANT* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = values_.find(Key(profile, key));
    if (it == values_.end()) return false;
    // A null out makes this a plain test for presence. The copy is made under the lock, so a
    // concurrent set cannot replace the value midway.
    if (out) copyVariant(out, it->second.get());
    return true;
}

bool ProfileStore::contains(const std::wstring& profile, const std::wstring& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.count(Key(profile, key)) != 0;
}

bool ProfileStore::set(const std::wstring& profile, const std::wstring& key, const VARIANT* value) {
    if (!value) return false;
    Variant copy;
    // A VT_BYREF value points into the caller's memory, which may be gone after the call, so the
    // value behind it is copied. storable then judges that copy, and a refusal leaves the earlier
    // entry untouched.
    const HRESULT copied = (V_VT(value) & VT_BYREF) ? VariantCopyInd(copy.get(), const_cast<VARIANT*>(value))
                                                    : copyVariant(copy.get(), value);
    if (FAILED(copied)) return false;
    if (!storable(*copy.get())) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    values_[Key(profile, key)] = std::move(copy);
    // A failed write does not undo the change or alter the result; it shows only in
    // lastSaveSucceeded().
    saveLocked();
    return true;
}

bool ProfileStore::erase(const std::wstring& profile, const std::wstring& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool erased = values_.erase(Key(profile, key)) != 0;
    if (erased) saveLocked();
    return erased;
}

void ProfileStore::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.clear();
    saveLocked();
}

std::vector<ProfileStore::Entry> ProfileStore::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Entry> out;
    for (const auto& item : values_) out.push_back(Entry{item.first.first, item.first.second, item.second});
    return out;
}

std::vector<std::wstring> ProfileStore::loadProblems() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
}

bool ProfileStore::lastSaveSucceeded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSave_;
}

std::string ProfileStore::serialize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serializeLocked();
}

std::string ProfileStore::serializeLocked() const {
    std::wstring text = L"# addinhost profile store (UTF-8): profile \"name\", then \"key\" = typed value\n";
    // Points at a key inside the map, which stays valid because the lock keeps the map unchanged.
    // Since entries are sorted by profile, each profile gets one heading: A/x, A/y, B/x give two
    // profile lines.
    const std::wstring* current = nullptr;
    for (const auto& item : values_) {
        std::wstring value;
        if (!formatTypedValue(*item.second.get(), value)) continue;
        if (!current || *current != item.first.first) {
            current = &item.first.first;
            text += L"profile " + quote(*current) + L"\n";
        }
        text += quote(item.first.second) + L" = " + value + L"\n";
    }
    return toUtf8(text);
}

void ProfileStore::saveLocked() {
    if (file_.empty()) return;
    lastSave_ = writeWholeFile(file_, serializeLocked());
}

// parse takes the mutex itself, so load must not hold it when calling; only the failure branch
// locks here.
void ProfileStore::load() {
    std::string bytes;
    bool missing = false;
    if (!readWholeFile(file_, bytes, missing)) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.clear();
        problems_.clear();
        if (!missing) problems_.push_back(L"cannot read " + file_);
        return;
    }
    parse(bytes);
}

// Builds the new values and problems in locals and swaps both in at the end under the lock, so
// readers see the old contents or the new, not a mixture.
void ProfileStore::parse(const std::string& utf8) {
    std::string bytes = utf8;
    // A leading byte order mark would otherwise become part of the first line and keep it from
    // being recognised.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::map<Key, Variant> values;
    std::vector<std::wstring> problems;
    if (!isValidUtf8(bytes)) problems.push_back(L"the file is not valid UTF-8; damaged characters were replaced");
    const std::wstring text = fromUtf8(bytes);

    bool haveProfile = false;
    std::wstring profile;
    size_t start = 0;
    // The <= lets a last line without a line feed end the loop normally. "a\n" yields "a" and then
    // an empty line at position 2, which is skipped; start becomes 3 and the loop stops.
    for (int lineNumber = 1; start <= text.size(); ++lineNumber) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = trim(text.substr(start, end - start));
        start = end + 1;
        const std::wstring where = L"line " + std::to_wstring(lineNumber) + L": ";
        if (line.empty() || line[0] == L'#') continue;
        std::wstring error;
        if (line.compare(0, 8, L"profile ") == 0) {
            std::wstring name;
            if (unquoteWhole(trim(line.substr(8)), name, error)) {
                profile = name;
                haveProfile = true;
            } else {
                problems.push_back(where + error);
                // Forgets the previous profile, so values below an unreadable heading are reported
                // instead of landing in the wrong profile.
                haveProfile = false;
            }
            continue;
        }
        if (line[0] != L'"') {
            problems.push_back(where + L"expected profile \"name\" or \"key\" = value");
            continue;
        }
        size_t pos = 0;
        std::wstring key;
        if (!unquote(line, pos, key, error)) {
            problems.push_back(where + error);
            continue;
        }
        // The = is looked for only after the quoted key, so a key may contain one: "a=b" = i4:5
        // has the key a=b and the value i4:5.
        const std::wstring rest = trim(line.substr(pos));
        if (rest.empty() || rest[0] != L'=') {
            problems.push_back(where + L"expected = after the key");
            continue;
        }
        Variant value;
        if (!parseTypedValue(trim(rest.substr(1)), value, error) || !storable(*value.get())) {
            // An empty error means the text parsed but storable refused the type, hence the
            // message supplied here.
            problems.push_back(where + (error.empty() ? L"value of a type the store does not keep" : error));
            continue;
        }
        if (!haveProfile) {
            problems.push_back(where + L"value before any profile line");
            continue;
        }
        // A key repeated within a profile keeps its last value in the file.
        values[Key(profile, key)] = std::move(value);
    }
    // Nothing is saved here. Comments and skipped lines stay in the file until the next change
    // rewrites it from values_ alone.
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = std::move(values);
    problems_ = std::move(problems);
}

}  // namespace host
