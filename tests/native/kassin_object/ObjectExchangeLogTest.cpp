// The object's share of the exchange log: the host's calls and property
// writes around the exchanges they cause, with the error code and text; the
// calls the gate refuses; a log switched on meanwhile; the passwords kept
// out; the settings page's search writing into the same log.
#include "ObjectRig.h"


#include "common/Cp1251.h"
#include "kassin/DeviceSearch.h"
#include "tests/native/support/ExchangeLogLines.h"

namespace kobj {
namespace {

using namespace kassin;
using logtest::hasLine;
using sim::Zelvar15Space;

// The rig with the log switched on before InitComponent opens the port.
struct LoggedRig : ObjectRig {
    sim::MemoryLog* log = nullptr;
    LoggedRig() : ObjectRig(uninitialised()) {
        log = &sys.exchangeLog("kassin");
        initComponent(*object);
    }
    static RigSetup uninitialised() {
        RigSetup s;
        s.init = false;
        return s;
    }
    Strings lines() const { return logtest::logLines(log->current); }
    // The host-call lines ("= ...") only.
    Strings calls() const {
        Strings out;
        for (const std::string& l : lines())
            if (l.rfind("= ", 0) == 0) out.push_back(l);
        return out;
    }
};

// Returns the number of lines when nothing matches, so a caller has to compare the result with
// size() before using it as an index.
std::size_t indexOf(const Strings& lines, const std::string& line) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return lines.size();
}

TEST(ObjectExchangeLog, CallsAndWritesAreLoggedAroundTheirExchangesWithTheErrorCode) {
    LoggedRig rig;
    EXPECT_EQ(rig.lines().front(), "! COM2 opened at 57600 baud");
    // Drops the line about the port opening, so that what follows comes from this test's own
    // calls.
    rig.log->current.clear();
    rig.set(kPrice, R(12.34));
    rig.set(kName, T(u8("Хлеб")));
    EXPECT_EQ(rig.run(kSetPrice), 0);
    rig.set(kDepartment, I(9));
    EXPECT_EQ(rig.run(kSetDepartment), 32);
    // Each property write and each method call leaves a pair of lines, one before and one after.
    // The outcome line carries the error code even where the method refuses.
    EXPECT_EQ(rig.calls(), (Strings{
                               "= set Цена/Price = \"12.34\"",
                               "= set Цена/Price done, error 0: Нет ошибок",
                               "= set Наименование/Name = \"Хлеб\"",
                               "= set Наименование/Name done, error 0: Нет ошибок",
                               "= УстановитьЦену/SetPrice()",
                               "= УстановитьЦену/SetPrice -> error 0: Нет ошибок",
                               "= set Отдел/Department = \"9\"",
                               "= set Отдел/Department done, error 0: Нет ошибок",
                               "= УстановитьОтдел/SetDepartment()",
                               "= УстановитьОтдел/SetDepartment -> error 32: Неверный номер отдела",
                           }));
    const Strings l = rig.lines();
    const std::size_t call = indexOf(l, "= УстановитьЦену/SetPrice()");
    // The price travels as BCD thousandths, 01 23 40 for 12.340, and 66 is the plain sum of 02,
    // 01, 23 and 40.
    const std::size_t block = indexOf(l, "> 02 00 00 00 01 23 40 66 | sale price 12.34");
    const std::size_t result = indexOf(l, "< 00 | result 0: Нет ошибок");
    const std::size_t outcome = indexOf(l, "= УстановитьЦену/SetPrice -> error 0: Нет ошибок");
    EXPECT_LT(call, block);
    EXPECT_LT(block, result);
    EXPECT_LT(result, outcome);
    // An absent line has the index l.size(). Together with the rising order above, this last
    // comparison proves that all four lines are there.
    EXPECT_LT(outcome, l.size()) << rig.log->current;
}

TEST(ObjectExchangeLog, CallsTheGateRefusesAreLoggedWithTheirCode) {
    LoggedRig rig;
    rig.set(kEnabled, I(0));
    EXPECT_EQ(rig.run(kSetPrice), 38);
    // The port must become unavailable while the object is switched off; switching on then fails
    // to open it, and the gate answers 41 instead of 38.
    rig.line.setAvailable(false);
    rig.set(kEnabled, I(1));
    EXPECT_EQ(rig.run(kCloseCheck), 41);
    const Strings l = rig.lines();
    for (const char* line : {"= set Включен/Enabled = \"0\"", "! COM2 closed",
                             "= УстановитьЦену/SetPrice()", "= УстановитьЦену/SetPrice -> not run, error 38: Устройство не включено",
                             "! COM2 cannot be opened", "= ЗакрытьЧек/CloseCheck()",
                             "= ЗакрытьЧек/CloseCheck -> not run, error 41: Выбранный порт недоступен"})
        EXPECT_TRUE(hasLine(l, line)) << line << "\n" << rig.log->current;
}

TEST(ObjectExchangeLog, ALogSwitchedOnMeanwhileStartsAtTheNextPortOpen) {
    ObjectRig rig;   // the port opened with the log off
    sim::MemoryLog& log = rig.sys.exchangeLog("kassin");
    EXPECT_EQ(rig.run(kCheckLink), 0);
    EXPECT_EQ(log.current, "") << "the port was open already";
    rig.set(kPort, I(2));   // opens the port again
    EXPECT_EQ(rig.run(kCheckLink), 0);
    const Strings l = logtest::logLines(log.current);
    EXPECT_EQ(l, (Strings{"! COM2 opened at 57600 baud", "= set Порт/Port = \"2\" (the log started during the write)",
                          "= set Порт/Port done, error 0: Нет ошибок", "= ПроверкаПодключения/CheckLink()",
                          "> 00 00 00 00 00 00 00 FF | link check, attempt 1/3", "< FF | echo right",
                          "= ПроверкаПодключения/CheckLink -> error 0: Нет ошибок"}));
}

// Each port open's header names the settings in force, and the register's
// program version once GetStatus has read it.
TEST(ObjectExchangeLog, TheHeaderNamesTheSettingsAndTheFirmwareOnceKnown) {
    LoggedRig rig;
    sim::MemoryLog& log = *rig.log;
    EXPECT_EQ(rig.run(kGetStatus), 0);
    rig.set(kPort, I(2));   // opens the port again: a new header
    const logtest::LogText read = logtest::readLog(log.current);
    ASSERT_EQ(read.headers.size(), 2u) << log.current;
    EXPECT_EQ(read.headers[0].driver, "kassin, file version unknown");
    EXPECT_EQ(read.headers[0].settings, "COM2, 57600 baud, device 000000");
    EXPECT_EQ(read.headers[1].settings, "COM2, 57600 baud, device 000000, firmware 2.3");
    EXPECT_EQ(read.lines.at(read.headers[1].before - 1), "! COM2 closed");
}

TEST(ObjectExchangeLog, NoPasswordReachesTheLog) {
    LoggedRig rig;
    // A stored password 5A C3 96 (5948310) for purpose 3; the operator's 918273.
    rig.model.memory().write(Zelvar15Space::Settings, 0x0131, sim::Bytes{0x5A, 0xC3, 0x96});
    rig.set(kOperatorPassword, I(918273));
    rig.run(kSetMode);
    rig.set(kPasswordPurpose, I(3));
    EXPECT_EQ(rig.run(kGetPassword), 0);
    // The three stored bytes are one binary number, high byte first: 5A C3 96 hex is 5948310.
    EXPECT_EQ(rig.integer(kPassword), 5948310);
    rig.set(kPassword, I(5948310));   // not writable for the host, but the object stores it
    // The same password again, this time as text, because the log must mask it whichever type the
    // host passes.
    rig.set(kOperatorPassword, T("918273"));
    rig.run(kSetMode);

    const std::string& text = rig.log->current;
    // Searches for each password both as the decimal number and as the byte pairs in which it
    // would show up in a logged frame.
    for (const char* secret : {"918273", "91 82 73", "5948310", "5A C3 96"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
    const Strings l = rig.lines();
    for (const char* line : {"= set ПарольОператора/OperatorPassword = ***", "= set Пароль/Password = ***",
                             "= ВключитьРежим/SetMode()", "> 00 ** ** ** ** ** ** ** | mode password",
                             "= ПолучитьПароль/GetPassword()", "= ПолучитьПароль/GetPassword -> error 0: Нет ошибок",
                             "< | 4 bytes not shown (secret), check byte right"})
        EXPECT_TRUE(hasLine(l, line)) << line << "\n" << text;
}

TEST(ObjectExchangeLog, WhatTheRegisterSendsByItselfAndTheEventItBecomes) {
    LoggedRig rig;
    rig.model.sendBarcode("460123456789");
    // Longer than one 200 ms poll period, so the barcode is read and posted before the host begins
    // to refuse events.
    rig.pump(250);
    rig.events.accepts = false;
    rig.model.sendPrintRequest();
    rig.pump(250);
    const Strings l = rig.lines();
    // The barcode message is three bytes of sender address, six of BCD digits and the complement
    // of their sum: the digits add up to 19F hex, and the complement of 9F is 60. The thirteenth
    // digit is not sent but worked out on the computer's side.
    for (const char* line : {"< 00 00 00 46 01 23 45 67 89 60 | barcode 4601234567893 scanned at the register",
                             "= event zelvar15 BarCod \"4601234567893\" posted", "< FF | print request",
                             "= event zelvar15 PrintCheck refused by the host"})
        EXPECT_TRUE(hasLine(l, line)) << line << "\n" << rig.log->current;
    ASSERT_EQ(rig.events.posted.size(), 1u);
}

// The page's device search, as far as the log sees it.
struct QuietView : SearchView {
    int port = 1;
    int PortItem() override { return port; }
    int BaudIndex() override { return 0; }
    std::string DeviceText() override { return std::string(); }
    void SetPortItem(int) override {}
    void SetBaudIndex(int) override {}
    void SetChecked(bool) override {}
    void SetSlogan(const std::string&) override {}
    void SetButtonEnabled(bool) override {}
};

TEST(ObjectExchangeLog, TheSettingsPageSearchWritesIntoTheSameLog) {
    LoggedRig rig;
    EXPECT_EQ(rig.run(kCheckLink), 0);
    QuietView view;   // COM2, where the register is
    EXPECT_TRUE(RunDeviceSearch(rig.module.reg.link, view, nullptr));
    const Strings l = rig.lines();
    const std::size_t call = indexOf(l, "= ПроверкаПодключения/CheckLink -> error 0: Нет ошибок");
    ASSERT_LT(call + 4, l.size()) << rig.log->current;
    // The search takes the object's open port over: closed, then opened again.
    EXPECT_EQ(l[call + 1], "! COM2 closed");
    EXPECT_EQ(l[call + 2], "! COM2 opened at 57600 baud");
    EXPECT_EQ(l[call + 3], "> 00 00 00 00 00 00 00 FF | link check, attempt 1/3");
    EXPECT_EQ(l[call + 4], "< FF | echo right");
}

}  // namespace
}  // namespace kobj
