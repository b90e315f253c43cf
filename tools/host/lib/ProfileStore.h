// The host's settings store: typed values by profile name and key. With a
// file name it loads the file when made and rewrites it after every change,
// so settings survive between runs. The file is UTF-8 text:
//   # comment
//   profile "Profile name"
//   "Key" = i4:5
//   "Другой ключ" = str:"значение"
// (values in the typed-value syntax of TypedValue.h). Lines that cannot be
// read are skipped and listed in loadProblems(); nothing in a file can make
// the store fail.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/lib/Variant.h"

namespace host {

class ProfileStore {
public:
    struct Entry {
        std::wstring profile;
        std::wstring key;
        Variant value;
    };

    explicit ProfileStore(std::wstring file = {});

    // Copies the stored value into *out (cleared first); false when missing.
    bool get(const std::wstring& profile, const std::wstring& key, VARIANT* out) const;
    bool contains(const std::wstring& profile, const std::wstring& key) const;
    // False (and nothing stored) for a type the file cannot hold; a VT_BYREF
    // value is stored dereferenced.
    bool set(const std::wstring& profile, const std::wstring& key, const VARIANT* value);
    bool erase(const std::wstring& profile, const std::wstring& key);
    void clear();
    // Sorted by profile, then key.
    std::vector<Entry> entries() const;

    static bool storable(const VARIANT& value);

    const std::wstring& file() const { return file_; }
    std::vector<std::wstring> loadProblems() const;
    // Whether the last rewrite of the file succeeded (true without a file).
    bool lastSaveSucceeded() const;

    // The file text for the current values, and the reverse (replacing all
    // values; problems go to loadProblems()).
    std::string serialize() const;
    void parse(const std::string& utf8);

private:
    using Key = std::pair<std::wstring, std::wstring>;
    std::string serializeLocked() const;
    void saveLocked();
    void load();

    std::wstring file_;
    mutable std::mutex mutex_;
    std::map<Key, Variant> values_;
    std::vector<std::wstring> problems_;
    bool lastSave_ = true;
};

}  // namespace host
