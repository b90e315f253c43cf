// zv-member-tables: prints the drivers' member tables, for the build and the
// reference documents.
//
//   zv-member-tables rc DRIVER FILE   writes the resource script of DRIVER's
//                                     name strings (1000 + i, 3000 + i)
//   zv-member-tables json             prints every driver's table as JSON
//
// It includes only the drivers' member lists, so the cross build compiles it
// with the build machine's compiler and runs it there.
#include <cstdio>
#include <cstring>
#include <string>

#include "dislet/DisletMembers.h"
#include "kassin/KassinMembers.h"
#include "rivona/RivonaMembers.h"

namespace {

struct Driver {
    const char* name;
    const frame::MemberTable& members;
    long unlistedMethod;   // GetMethodName answers nothing for it; -1: none
};

const Driver kDrivers[] = {
    {"rivona", rivona::kMembers, -1},
    {"dislet", dislet::kMembers, -1},
    {"kassin", kassin::kMembers, kassin::kUnlistedMethod},
};

// Names are plain text of the Basic Multilingual Plane.
bool toUtf8(const char16_t* text, std::string& out) {
    out.clear();
    for (; *text; ++text) {
        const char32_t c = *text;
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// The name as a resource string and a JSON string hold it without escapes:
// no quote, backslash or control character, and no comma in the English name.
bool plainName(const char16_t* text, bool english, std::string& out) {
    if (!toUtf8(text, out) || (english && out.empty())) return false;
    for (const unsigned char c : out)
        if (c < 0x20 || c == '"' || c == '\\' || (english && c == ',')) return false;
    return true;
}

struct Names {
    std::string english, russian;
};

template <class Info>
bool namesOf(const Driver& d, const Info& info, Names& out) {
    if (plainName(info.english, true, out.english) && plainName(info.russian, false, out.russian)) return true;
    std::fprintf(stderr, "zv-member-tables: %s: a name that no resource string can hold\n", d.name);
    return false;
}

const char* kindName(frame::Value::Kind kind) {
    switch (kind) {
    case frame::Value::Kind::Integer: return "Integer";
    case frame::Value::Kind::Real: return "Real";
    case frame::Value::Kind::Text: return "Text";
    case frame::Value::Kind::Empty: break;
    }
    return "Empty";
}

const char* flag(bool on) { return on ? "true" : "false"; }

int writeResourceScript(const Driver& d, const char* path) {
    std::string script = "// " + std::string(d.name) +
                         "'s member names, written by zv-member-tables from its member list; not to be edited.\n"
                         "#pragma code_page(65001)\n\nSTRINGTABLE\nBEGIN\n";
    Names names;
    const frame::MemberTable& m = d.members;
    for (int i = 0; i < m.propertyCount(); ++i) {
        if (!namesOf(d, m.property(i), names)) return 1;
        script += "  " + std::to_string(frame::kPropertyNameBase + i) + " \"" + names.english + "," + names.russian + "\"\n";
    }
    script += "\n";
    for (int i = 0; i < m.methodCount(); ++i) {
        if (!namesOf(d, m.method(i), names)) return 1;
        script += "  " + std::to_string(frame::kMethodNameBase + i) + " \"" + names.english + "," + names.russian + "\"\n";
    }
    script += "END\n";
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "zv-member-tables: cannot write %s\n", path);
        return 1;
    }
    const bool written = std::fwrite(script.data(), 1, script.size(), f) == script.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
}

int printJson() {
    std::string out = "{";
    Names names;
    for (const Driver& d : kDrivers) {
        const frame::MemberTable& m = d.members;
        out += std::string(&d == kDrivers ? "" : ",") + "\n  \"" + d.name + "\": {\n    \"properties\": [";
        for (int i = 0; i < m.propertyCount(); ++i) {
            const frame::PropertyInfo& p = m.property(i);
            if (!namesOf(d, p, names)) return 1;
            out += std::string(i ? "," : "") + "\n      {\"english\": \"" + names.english + "\", \"russian\": \"" +
                   names.russian + "\", \"kind\": \"" + kindName(p.kind) + "\", \"readable\": " + flag(p.readable) +
                   ", \"writable\": " + flag(p.writable) + "}";
        }
        out += "\n    ],\n    \"methods\": [";
        for (int i = 0; i < m.methodCount(); ++i) {
            const frame::MethodInfo& f = m.method(i);
            if (!namesOf(d, f, names)) return 1;
            out += std::string(i ? "," : "") + "\n      {\"english\": \"" + names.english + "\", \"russian\": \"" +
                   names.russian + "\", \"parameters\": " + std::to_string(f.parameters) +
                   ", \"returns\": " + flag(f.returnsValue) + ", \"listed\": " + flag(i != d.unlistedMethod) + "}";
        }
        out += "\n    ]\n  }";
    }
    out += "\n}\n";
    std::fputs(out.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "json") == 0) return printJson();
    if (argc == 4 && std::strcmp(argv[1], "rc") == 0)
        for (const Driver& d : kDrivers)
            if (std::strcmp(argv[2], d.name) == 0) return writeResourceScript(d, argv[3]);
    std::fprintf(stderr, "usage: zv-member-tables rc rivona|dislet|kassin FILE | zv-member-tables json\n");
    return 2;
}
