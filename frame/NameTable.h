// The bilingual names of a component's properties or methods. Each entry is
// one text "English,Russian" (UTF-16); its index is its position.
#pragma once

#include <string>
#include <vector>

namespace frame {

// Alias 0: the text before the first comma (the whole text without a comma);
// any other alias: the text after it (empty without a comma).
std::u16string SplitAliasName(const std::u16string& entry, long alias);

class NameTable {
public:
    NameTable() = default;
    explicit NameTable(std::vector<std::u16string> entries) : entries_(std::move(entries)) {}

    int size() const { return static_cast<int>(entries_.size()); }
    bool contains(long index) const { return index >= 0 && index < size(); }

    // The name of an entry in the given alias; empty for an index outside the table.
    std::u16string name(long index, long alias) const;

    // Index of the entry whose English or Russian name equals `name` exactly
    // (case-sensitive); when several match, the later one wins; -1 when none.
    long lookup(const std::u16string& name) const;

private:
    std::vector<std::u16string> entries_;
};

}  // namespace frame
