// The native test rig of rivona's device side: one virtual-time machine, the
// simulated ЗЕЛВАР-12 on a COM port and the real Zelvar12Device on top.
//
// The simulated port's write returns when its bytes are on the wire, as
// serial.sys does on a real port: the 50 ms echo limit of WriteBlock then
// counts from the end of the data, so the 54-byte name writes of three name
// lines fit. The register clock and the PC clock both run from `base` on the
// virtual clock; tests move either.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/ReceiptTransfer.h"
#include "rivona/zelvar12/Zelvar12Device.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar12/Zelvar12Model.h"
#include "sim/zelvar12/Zelvar12SimConsole.h"

namespace rivona {
// Outcomes print as their code in a failed assertion.
inline void PrintTo(Outcome outcome, std::ostream* out) { *out << "code " << outcome.Code(); }
}  // namespace rivona

namespace rvtest {

// The simulator program's options from its arguments (without the program's name).
inline sim::Zelvar12SimOptions parseSimArguments(std::vector<std::string> args) {
    args.insert(args.begin(), "zv-zelvar12-sim");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return sim::parseZelvar12SimOptions(static_cast<int>(argv.size()), argv.data());
}

using Bytes = std::vector<std::uint8_t>;
using Fault = sim::Zelvar12Model::Fault;
using Space = sim::Zelvar12Model::Space;

inline std::string cp(const char* utf8) { return text::utf8ToCp1251(utf8); }

inline sim::Zelvar12Options firmware(std::uint8_t versionByte) {
    sim::Zelvar12Options o;
    o.versionByte = versionByte;
    return o;
}

struct Rig {
    explicit Rig(sim::Zelvar12Options options = {}, int port = 1)
        : model(options), line(sys.ports().attach(port, model)), dev(sys) {
        line.setWriteWaitsForWire(true);
        dev.SetPortNumber(port);
        model.setWallClock([this] { return sim::addSeconds(base, registerOffsetSeconds + elapsedSeconds()); });
        dev.SetPcClock([this] {
            const sim::CivilTime t = sim::addSeconds(base, pcOffsetSeconds + elapsedSeconds());
            return rivona::DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
        });
    }

    std::int64_t elapsedSeconds() { return static_cast<std::int64_t>(sys.clock().now() / 1000); }
    // Both clocks read `t` now (the register's by its skew).
    void setTimes(const sim::CivilTime& registerTime, const sim::CivilTime& pcTime) {
        const std::int64_t now = elapsedSeconds();
        registerOffsetSeconds = sim::toEpochSeconds(registerTime) - sim::toEpochSeconds(base) - now;
        pcOffsetSeconds = sim::toEpochSeconds(pcTime) - sim::toEpochSeconds(base) - now;
        model.setClockSkewMinutes(0);
    }

    void open() {
        ASSERT_EQ(dev.Open(), rivona::kErrOk);
        model.clearLogs();
        line.clearLog();
    }

    // The working-memory writes the model took, in order (internal ones too).
    std::vector<sim::Zelvar12Model::WriteRecord> writes() const { return model.writes(); }
    std::size_t frames() const { return model.frames().size(); }

    // Runs the message loop until the poll stops or the limit passes.
    void pumpWhileWaiting(std::uint64_t limitMs = 600000) {
        const std::uint64_t start = sys.clock().now();
        while (dev.IsWaiting() && sys.clock().now() - start < limitMs) sys.pump().processPending();
    }

    sim::CivilTime base{2024, 5, 14, 10, 30, 0};
    std::int64_t registerOffsetSeconds = 0;
    std::int64_t pcOffsetSeconds = 0;
    sim::VirtualSystem sys;
    sim::Zelvar12Model model;
    sim::SimulatedLine& line;
    rivona::Zelvar12Device dev;
};

inline rivona::SaleSlot slot(const std::string& name, double price, double quantity, int department = 1) {
    rivona::SaleSlot s;
    s.Name = name;
    s.Price = price;
    s.Quantity = quantity;
    s.Department = department;
    return s;
}

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The sample receipt: two purchases (one with a fractional quantity), a wide
// and a normal header line, a footer line and cash.
inline void fillSample(rivona::ReceiptImage& c) {
    ASSERT_TRUE(c.SetNameLines(1));
    ASSERT_TRUE(c.AddPurchase(slot(cp("Хлеб белый"), 12.34, 1.5, 2)));
    ASSERT_TRUE(c.AddPurchase(slot("milk", 45.00, 1, 8)));
    c.ClearHeader();
    ASSERT_TRUE(c.AddHeaderLine({cp("Привет"), true}));
    ASSERT_TRUE(c.AddHeaderLine({cp("Касса 1"), false}));
    c.ClearFooter();
    ASSERT_TRUE(c.AddFooterLine({cp("Пока"), false}));
    ASSERT_TRUE(c.SetCash(1000.50));
    ASSERT_TRUE(c.SetDiscount(0));
    c.SetReturn(false);
}

}  // namespace rvtest
