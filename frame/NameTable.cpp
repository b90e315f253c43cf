/*
 * Splits bilingual entries at the comma and finds names by index or indexes by name, both through
 * the same split.
 */
#include "frame/NameTable.h"

namespace frame {

std::u16string SplitAliasName(const std::u16string& entry, long alias) {
    // Only the first comma counts: "A,B,C" gives "A" for alias 0 and "B,C" for any other.
    const size_t comma = entry.find(u',');
    if (alias == 0) return comma == std::u16string::npos ? entry : entry.substr(0, comma);
    return comma == std::u16string::npos ? std::u16string() : entry.substr(comma + 1);
}

std::u16string NameTable::name(long index, long alias) const {
    if (!contains(index)) return {};
    return SplitAliasName(entries_[index], alias);
}

long NameTable::lookup(const std::u16string& name) const {
    long found = -1;
    for (int i = 0; i < size(); ++i) {
        if (SplitAliasName(entries_[i], 0) == name) found = i;
        // An entry without a comma has an empty second name, so it matches a lookup of the empty
        // text.
        if (SplitAliasName(entries_[i], 1) == name) found = i;
    }
    return found;
}

}  // namespace frame
