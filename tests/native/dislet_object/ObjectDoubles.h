// Stand-ins for what the COM layer hands the display object: call
// parameters, the host's profile and the host services.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/Component.h"

namespace dislet::testing {

// One parameter as the host passed it.
struct Param {
    enum class Kind { Integer, Real, Text, Unconvertible };
    Kind kind;
    int32_t integer = 0;
    double real = 0.0;
    std::string text;   // 1251
};

inline Param I(int32_t v) { return {Param::Kind::Integer, v, 0.0, {}}; }
inline Param R(double v) { return {Param::Kind::Real, 0, v, {}}; }
inline Param T(std::string v) { return {Param::Kind::Text, 0, 0.0, std::move(v)}; }
// A value that converts to nothing (an object, an array).
inline Param Unconvertible() { return {Param::Kind::Unconvertible, 0, 0.0, {}}; }

// Parameters converted roughly as OLE variants are: a text converts to a
// number only when it is one; a missing parameter reads as 0 or "". A failed
// conversion leaves a plausible value in `out` (3, "41"), so that a caller
// that ignores the failure shows it.
class FakeArgs : public frame::Args {
public:
    FakeArgs() = default;
    FakeArgs(std::initializer_list<Param> params) : params_(params) {}
    explicit FakeArgs(std::vector<Param> params) : params_(std::move(params)) {}

    static constexpr int32_t kLeftAfterFailure = 3;
    static constexpr const char* kTextLeftAfterFailure = "41";

    bool toInteger(int index, int32_t& out) const override {
        out = kLeftAfterFailure;
        const Param* p = at(index);
        if (!p) { out = 0; return true; }
        switch (p->kind) {
        case Param::Kind::Integer: out = p->integer; return true;
        case Param::Kind::Real: return fromReal(p->real, out);
        case Param::Kind::Text: {
            double v = 0;
            return parseNumber(p->text, v) && fromReal(v, out);
        }
        case Param::Kind::Unconvertible: return false;
        }
        return false;
    }

    bool toReal(int index, double& out) const override {
        out = kLeftAfterFailure;
        const Param* p = at(index);
        if (!p) { out = 0; return true; }
        switch (p->kind) {
        case Param::Kind::Integer: out = p->integer; return true;
        case Param::Kind::Real: out = p->real; return true;
        case Param::Kind::Text: return parseNumber(p->text, out);
        case Param::Kind::Unconvertible: return false;
        }
        return false;
    }

    bool toText(int index, std::string& out) const override {
        out = kTextLeftAfterFailure;
        const Param* p = at(index);
        if (!p) { out.clear(); return true; }
        switch (p->kind) {
        case Param::Kind::Integer: out = std::to_string(p->integer); return true;
        case Param::Kind::Real: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", p->real);
            out = buf;
            return true;
        }
        case Param::Kind::Text: out = p->text; return true;
        case Param::Kind::Unconvertible: return false;
        }
        return false;
    }

    void put(int index, const frame::Value& value) override { puts.emplace_back(index, value); }

    std::vector<std::pair<int, frame::Value>> puts;   // what the object wrote back

private:
    const Param* at(int index) const {
        return index >= 0 && static_cast<size_t>(index) < params_.size() ? &params_[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
    static bool parseNumber(const std::string& s, double& out) {
        if (s.empty()) return false;
        char* end = nullptr;
        errno = 0;
        out = std::strtod(s.c_str(), &end);
        return errno == 0 && end && *end == '\0';
    }
    // Rounds half to even, as variant conversion does; fails outside 32 bits.
    static bool fromReal(double v, int32_t& out) {
        const double r = std::nearbyint(v);
        if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(r);
        return true;
    }

    std::vector<Param> params_;
};

// The host's profile: a map of keys to values. A key that was never stored
// reads as success with the caller's default left in place; a key named in
// failingReads, or holding a value of another kind, reports a failure.
class FakeProfile : public frame::Profile {
public:
    struct Read {
        std::string key;
        frame::Value defaultOnEntry;
    };

    bool read(const std::string& key, frame::Value& value) override {
        reads.push_back({key, value});
        if (failingReads.count(key)) return false;
        const auto it = stored.find(key);
        if (it == stored.end()) return true;
        if (it->second.kind != value.kind) return false;   // does not convert
        value = it->second;
        return true;
    }

    bool write(const std::string& key, const frame::Value& value) override {
        writes.emplace_back(key, value);
        stored[key] = value;
        return writesSucceed;
    }

    void store(const std::string& key, int32_t v) { stored[key] = frame::Value::ofInteger(v); }

    std::map<std::string, frame::Value> stored;
    std::set<std::string> failingReads;
    bool writesSucceed = true;
    std::vector<Read> reads;
    std::vector<std::pair<std::string, frame::Value>> writes;
};

// What the host offers at InitComponent.
struct FakeHost {
    int mainWindowTag = 0;   // its address stands for the host's main window
    FakeProfile profile;
    bool offersProfile = true;

    frame::HostServices services() {
        frame::HostServices s;
        s.profile = offersProfile ? &profile : nullptr;
        s.mainWindow = &mainWindowTag;
        return s;
    }
};

}  // namespace dislet::testing
