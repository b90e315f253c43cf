/*
 * Keeps sections in the order they first appear and, with a path, treats the file as the truth:
 * read, write and remove call load first, and changes go back through save, which rewrites the
 * whole file from sections_. Both load and setText rely on parse to turn text into sections_. A
 * pointer from findSection holds only until sections_ is parsed again or grows.
 */
#include "platform/IniSettingsStore.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/NoCase.h"

namespace platform {
namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Parsed values were trimmed before they get here, so quotes are what keeps outer blanks in a
// value. A lone quote character is left as it is.
std::string unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

// The file is not opened here, so text() shows none of it until another call has loaded it.
IniSettingsStore::IniSettingsStore(std::string filePath) : path_(std::move(filePath)) {}

void IniSettingsStore::parse(const std::string& text) {
    sections_.clear();
    std::istringstream in(text);
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        // Blank and comment lines are not stored, so the next save writes the file without them.
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            std::size_t close = t.find(']');
            // Without a closing bracket the rest of the line is the name. For "[ab]" close is 3,
            // so two characters are taken.
            std::string name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // A section that appears again adds its entries to the first one.
            current = findSection(name);
            if (!current) {
                sections_.push_back(Section{name, {}});
                // push_back may move the sections, so the pointer is taken afresh.
                current = &sections_.back();
            }
            continue;
        }
        if (!current) continue;  // entries before any section are ignored, as Windows does
        std::size_t eq = t.find('=');
        // A line without "=" becomes a key with an empty value.
        std::string key = trim(eq == std::string::npos ? t : t.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : trim(t.substr(eq + 1));
        bool replaced = false;
        for (auto& e : current->entries)
            if (cp1251EqualNoCase(e.first, key)) { replaced = true; break; }  // first one wins
        if (!replaced) current->entries.emplace_back(key, value);
    }
}

void IniSettingsStore::load() {
    if (path_.empty()) return;
    std::ifstream f(path_, std::ios::binary);
    // A file that cannot be opened counts as one without sections.
    if (!f) { sections_.clear(); return; }
    parse(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
}

bool IniSettingsStore::save() const {
    if (path_.empty()) return true;
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << text();
    return static_cast<bool>(f);
}

std::string IniSettingsStore::text() const {
    std::string out;
    for (const auto& s : sections_) {
        out += "[" + s.name + "]\r\n";
        for (const auto& e : s.entries) out += e.first + "=" + e.second + "\r\n";
    }
    return out;
}

void IniSettingsStore::setText(const std::string& iniText) {
    parse(iniText);
    save();
}

IniSettingsStore::Section* IniSettingsStore::findSection(const std::string& name) {
    for (auto& s : sections_)
        if (cp1251EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

std::optional<std::string> IniSettingsStore::read(const std::string& section, const std::string& key) {
    load();
    Section* s = findSection(trim(section));
    if (!s) return std::nullopt;
    const std::string k = trim(key);
    for (const auto& e : s->entries)
        if (cp1251EqualNoCase(e.first, k)) return unquote(e.second);
    return std::nullopt;
}

bool IniSettingsStore::write(const std::string& section, const std::string& key, const std::string& value) {
    load();
    const std::string name = trim(section), k = trim(key);
    if (name.empty() || k.empty()) return false;
    Section* s = findSection(name);
    if (!s) {
        sections_.push_back(Section{name, {}});
        s = &sections_.back();
    }
    bool found = false;
    for (auto& e : s->entries)
        if (cp1251EqualNoCase(e.first, k)) { e.second = value; found = true; break; }
    if (!found) s->entries.emplace_back(k, value);
    return save();
}

bool IniSettingsStore::remove(const std::string& section, const std::string& key) {
    load();
    Section* s = findSection(trim(section));
    // Without the section there is nothing to remove, so this succeeds without rewriting the file.
    if (!s) return true;
    const std::string k = trim(key);
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
        if (cp1251EqualNoCase(it->first, k)) { s->entries.erase(it); break; }
    return save();
}

}  // namespace platform
