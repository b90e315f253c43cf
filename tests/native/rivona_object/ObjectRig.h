// The rivona extension object in a virtual machine: the simulated register
// on COM3, the settings file "Rivona22.ini" in memory, receipt tables copied
// into a fresh folder, and a stand-in for the wait dialog.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/Cp1251.h"
#include "frame/Args.h"
#include "platform/MessagePump.h"
#include "rivona/RivonaProcess.h"
#include "rivona/RivonaObject.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar12/Zelvar12Model.h"

namespace rvobj {

namespace fs = std::filesystem;
using frame::Answer;
using frame::Value;
using Obj = rivona::RivonaObject;

inline std::string cp(const char* utf8) { return text::utf8ToCp1251(utf8); }
inline std::string utf8(const std::string& cp1251) { return text::cp1251ToUtf8(cp1251); }

// One host parameter: a number, a text, or a value that converts to nothing.
struct Param {
    enum class Kind { Integer, Real, Text, Unconvertible } kind;
    double number = 0;
    std::string text;
};
inline Param I(int v) { return {Param::Kind::Integer, static_cast<double>(v), {}}; }
inline Param R(double v) { return {Param::Kind::Real, v, {}}; }
inline Param T(const std::string& v) { return {Param::Kind::Text, 0, v}; }
inline Param Unconvertible() { return {Param::Kind::Unconvertible, 0, {}}; }

// Converts roughly as OLE variants do; a missing parameter reads as 0 or "".
class FakeArgs : public frame::Args {
public:
    FakeArgs(std::initializer_list<Param> p = {}) : params_(p) {}
    bool toInteger(int i, int32_t& out) const override {
        double v = 0;
        if (!toReal(i, v)) return false;
        out = static_cast<int32_t>(std::nearbyint(v));
        return true;
    }
    bool toReal(int i, double& out) const override {
        ++conversions;
        out = 0;
        if (i >= static_cast<int>(params_.size())) return true;
        const Param& p = params_[static_cast<std::size_t>(i)];
        switch (p.kind) {
        case Param::Kind::Integer:
        case Param::Kind::Real: out = p.number; return true;
        case Param::Kind::Text: {
            if (p.text.empty()) return false;
            char* end = nullptr;
            errno = 0;
            out = std::strtod(p.text.c_str(), &end);
            return errno == 0 && *end == '\0';
        }
        case Param::Kind::Unconvertible: return false;
        }
        return false;
    }
    bool toText(int i, std::string& out) const override {
        out.clear();
        if (i >= static_cast<int>(params_.size())) return true;
        const Param& p = params_[static_cast<std::size_t>(i)];
        if (p.kind == Param::Kind::Unconvertible) return false;
        out = p.kind == Param::Kind::Text ? p.text : std::to_string(static_cast<long long>(p.number));
        return true;
    }
    void put(int, const Value&) override {}
    mutable int conversions = 0;

private:
    std::vector<Param> params_;
};

// The wait dialog: counts shows, closes and the switches to "Печать чека…",
// and records when the line "Нет связи с ККМ" came and went (virtual ms,
// true = shown); `onShow` stands for what the cashier does on the dialog
// once it is up.
struct FakeWaitDialog : rivona::WaitDialog {
    explicit FakeWaitDialog(platform::Clock& clock) : clock(clock) {}
    void Show() override {
        ++shows;
        visible = true;
        noLink = false;
        if (onShow) onShow();
    }
    void ShowNoLink(bool shown) override {
        noLink = shown;
        noLinkChanges.emplace_back(clock.now(), shown);
    }
    void ShowPrinting() override { ++printing; }
    bool Visible() const override { return visible; }
    void Close() override {
        ++closes;
        visible = false;
    }
    platform::Clock& clock;
    int shows = 0, closes = 0, printing = 0;
    bool visible = false;
    bool noLink = false;
    std::vector<std::pair<std::uint64_t, bool>> noLinkChanges;
    std::function<void()> onShow;
};

// The stdio table files, with the paths another program holds open refused.
class TableFiles : public rivona::DbfFileSystem {
public:
    OpenResult Open(const std::string& path, std::unique_ptr<rivona::DbfFile>& file) override {
        opened.push_back(path);
        if (held.count(path)) return OpenResult::CannotOpen;
        return real.Open(path, file);
    }
    std::set<std::string> held;
    std::vector<std::string> opened;

private:
    rivona::StdioDbfFileSystem real;
};

// The virtual system, counting how the wait loop uses the message pump.
class CountingSystem : public platform::System {
public:
    struct Pump : platform::MessagePump {
        explicit Pump(platform::MessagePump& real) : real(real) {}
        void processPending() override { ++pending; real.processPending(); }
        bool waitForMessage(std::uint32_t ms) override { ++waits; return real.waitForMessage(ms); }
        platform::MessagePump& real;
        long pending = 0, waits = 0;
    };
    explicit CountingSystem(sim::VirtualSystem& v) : v_(v), pump_(v.pump()) {}
    platform::Clock& clock() override { return v_.clock(); }
    Pump& pump() override { return pump_; }
    std::unique_ptr<platform::SerialPort> createSerialPort() override { return v_.createSerialPort(); }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override { return v_.createTimer(); }
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string& n) override { return v_.openSettings(n); }
    std::unique_ptr<common::LogFile> openExchangeLog(const std::string& d) override { return v_.openExchangeLog(d); }

private:
    sim::VirtualSystem& v_;
    Pump pump_;
};

struct Rig {
    static constexpr int kCom = 3;

    explicit Rig(sim::Zelvar12Options options = {})
        : model(options), line(vsys.ports().attach(kCom, model)), process(sys, files), object(process) {
        line.setWriteWaitsForWire(true);
        // The register clock and the PC clock both follow the virtual clock.
        model.setWallClock([this] { return sim::addSeconds(base, elapsedSeconds()); });
        process.Device.SetPcClock([this] {
            const sim::CivilTime t = sim::addSeconds(base, elapsedSeconds());
            return rivona::DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
        });
        process.WaitForm = &dialog;
        dir = fs::temp_directory_path() / ("rvobj-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ini().write(section(), "PortNumber", "COM3");
        ini().write(section(), "PathToDBF", folder());
        object.onInit({});
    }
    ~Rig() { fs::remove_all(dir); }

    std::int64_t elapsedSeconds() { return static_cast<std::int64_t>(vsys.clock().now() / 1000); }
    platform::IniSettingsStore& ini() { return vsys.settings("Rivona22.ini"); }
    static const std::string& section() { return rivona::RivonaSettings::Section(); }
    std::string key(const char* k) { return ini().read(section(), k).value_or("(missing)"); }
    std::string folder() const { return dir.string() + "/"; }

    // The three tables of tables/<scenario> into the folder (those it has).
    void tables(const std::string& scenario) {
        for (const char* name : {"Check.dbf", "CheckZG.dbf", "CheckKN.dbf"}) {
            const fs::path from = fs::path(ZV_TABLES) / scenario / name;
            if (fs::exists(from)) fs::copy_file(from, dir / name, fs::copy_options::overwrite_existing);
        }
    }
    // One table file from tables/ under the name the component looks for.
    void table(const std::string& source, const char* as) {
        fs::copy_file(fs::path(ZV_TABLES) / source, dir / as, fs::copy_options::overwrite_existing);
    }

    Value func(long method, FakeArgs args = {}) {
        Value v;
        EXPECT_EQ(object.callFunction(method, args, v), Answer::Ok) << "method " << method;
        return v;
    }
    int result(long method, FakeArgs args = {}) {
        const Value v = func(method, args);
        EXPECT_EQ(v.kind, Value::Kind::Integer);
        return v.integer;
    }
    Answer proc(long method) {
        FakeArgs a;
        return object.callProcedure(method, a);
    }
    int errorCode() { return result(Obj::kGetFrErr); }
    std::string errorText() { return func(Obj::kGetFrErrMsg).text; }
    Value property(long index) {
        Value v;
        EXPECT_EQ(object.getProperty(index, v), Answer::Ok);
        return v;
    }
    void set(long index, Param p) {
        FakeArgs a{p};
        ASSERT_EQ(object.setProperty(index, a), Answer::Ok);
    }
    void takePort() {
        ASSERT_EQ(result(Obj::kTakePort), 1) << utf8(errorText());
        model.clearLogs();
    }
    // The cashier presses "ФЦ" "ВВ" once the dialog has been up for ms.
    void cashierAfter(std::uint32_t ms) {
        dialog.onShow = [this, ms] { vsys.pump().post([this] { model.pressCashierRequest(); }, ms); };
    }
    void cancelAfter(std::uint32_t ms) {
        dialog.onShow = [this, ms] { vsys.pump().post([this] { process.Cancel = true; }, ms); };
    }
    rivona::ReceiptImage& image() { return process.Device.Receipt(); }

    sim::CivilTime base{2024, 5, 14, 10, 30, 0};
    sim::VirtualSystem vsys;
    CountingSystem sys{vsys};
    sim::Zelvar12Model model;
    sim::SimulatedLine& line;
    TableFiles files;
    rivona::RivonaProcess process;
    FakeWaitDialog dialog{vsys.clock()};
    Obj object;
    fs::path dir;
};

}  // namespace rvobj
