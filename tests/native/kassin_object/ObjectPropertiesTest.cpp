// The property table (kinds, writability), conversion of writes, the writes
// with side effects, the settings accessors, the error texts and the
// method-name rule of index 24.
#include "ObjectRig.h"

#include <set>

namespace kobj {
namespace {

using namespace kassin;
using Kind = Value::Kind;

TEST(ObjectProperties, KindsAndWritabilityFollowTheTable) {
    const std::set<long> texts = {kName, kBarCode, kErrorDescription, kCaption, kVersion, kFMVersion, kSerialNumber,
                                  kDateTimeString};
    const std::set<long> reals = {kPrice, kQuantity, kTax, kCash, kSum};
    // Read-only describes what isPropertyWritable tells the host. It is no lock: setProperty
    // stores a value in LastError, Sum or PortAccess all the same, and other tests here rely on
    // that.
    const std::set<long> readOnly = {kLastError, kTax, kErrorDescription, kPassword, kTaxSign, kVersion, kFMVersion,
                                     kFiscal, kBasePLU, kPortAccess, kMaxDidit, kSerialNumber, kSession,
                                     kControlTypeNumber, kCheckNumber, kDateTimeString, kSum};
    ObjectRig rig;
    for (long i = 0; i < kPropertyCount; ++i) {
        // An index found in neither set is expected to be an integer, so a new text or real
        // property must be added to its set or this check fails.
        const Kind expected = texts.count(i) ? Kind::Text : reals.count(i) ? Kind::Real : Kind::Integer;
        EXPECT_EQ(rig.property(i).kind, expected) << "property " << i;
        bool readable = false, writable = true;
        EXPECT_EQ(rig.object->isPropertyReadable(i, readable), Answer::Ok);
        EXPECT_TRUE(readable) << i;
        EXPECT_EQ(rig.object->isPropertyWritable(i, writable), Answer::Ok);
        EXPECT_EQ(writable, readOnly.count(i) == 0) << "property " << i;
    }
    bool flag = true;
    // The nearest index on either side of the table. All four entry points must refuse both, with
    // an answer of False.
    for (long outside : {-1L, static_cast<long>(kPropertyCount)}) {
        Value v;
        EXPECT_EQ(rig.object->getProperty(outside, v), Answer::False);
        EXPECT_EQ(rig.object->isPropertyReadable(outside, flag), Answer::False);
        EXPECT_EQ(rig.object->isPropertyWritable(outside, flag), Answer::False);
        EXPECT_EQ(rig.set(outside, I(1)), Answer::False);
    }
}

TEST(ObjectProperties, WritesConvertToThePropertyKindAndAFailedConversionChangesNothing) {
    ObjectRig rig;
    struct Case {
        long index;
        Param value;
        Value expected;
    } cases[] = {
        {kPrice, T("12.5"), Value::ofReal(12.5)},
        {kPrice, I(3), Value::ofReal(3)},
        {kDepartment, R(2.5), Value::ofInteger(2)},   // rounds half to even
        {kDepartment, T("4"), Value::ofInteger(4)},
        {kName, I(15), Value::ofText("15")},
        {kCaption, T(u8("Касса")), Value::ofText(u8("Касса"))},
        {kLastError, I(12), Value::ofInteger(12)},    // not writable for the host, stored all the same
        {kSum, R(1.25), Value::ofReal(1.25)},
    };
    // All the fields of the value are compared, including those its kind doesn't use, so a
    // leftover from the value before conversion would be noticed. The cases share one rig, and the
    // checks after the loop build on what they stored.
    for (const Case& c : cases) {
        EXPECT_EQ(rig.set(c.index, c.value), Answer::Ok) << c.index;
        const Value v = rig.property(c.index);
        EXPECT_EQ(v.kind, c.expected.kind) << c.index;
        EXPECT_EQ(v.integer, c.expected.integer) << c.index;
        EXPECT_EQ(v.real, c.expected.real) << c.index;
        EXPECT_EQ(v.text, c.expected.text) << c.index;
    }
    rig.set(kPrice, R(7.5));
    // Text that is no number is refused before anything is stored, so Price keeps 7.5.
    EXPECT_EQ(rig.set(kPrice, T("abc")), Answer::False);
    EXPECT_EQ(rig.real(kPrice), 7.5);
    EXPECT_EQ(rig.set(kName, Unconvertible()), Answer::False);
    // This is the 15 written as an integer in the table above, the last write to Name that
    // succeeded.
    EXPECT_EQ(rig.text(kName), "15");
    EXPECT_EQ(rig.set(kEnabled, Unconvertible()), Answer::False);
    EXPECT_EQ(rig.integer(kEnabled), 1);
    EXPECT_TRUE(rig.line.hostOpen()) << "a failed conversion has no side effect";
}

// Writing Enabled opens or closes the port and starts or stops the poll at once. PortAccess is
// treated unevenly: switching on leaves it at 0 until a method call has opened the port, while
// switching off clears it.
TEST(ObjectProperties, EnabledOpensOrClosesTheLink) {
    ObjectRig rig(RigSetup{.enabled = 0});
    EXPECT_FALSE(rig.line.hostOpen());
    EXPECT_EQ(rig.set(kEnabled, I(1)), Answer::Ok);
    EXPECT_TRUE(rig.line.hostOpen());
    EXPECT_TRUE(rig.object->pollRunning());
    EXPECT_EQ(rig.integer(kPortAccess), 0) << "left as it was: the next call opens again";
    rig.forget();
    EXPECT_EQ(rig.run(kCheckLink), 0);
    EXPECT_EQ(rig.integer(kPortAccess), 1);

    EXPECT_EQ(rig.set(kEnabled, I(0)), Answer::Ok);
    EXPECT_FALSE(rig.line.hostOpen());
    EXPECT_FALSE(rig.object->pollRunning());
    EXPECT_EQ(rig.integer(kPortAccess), 0);
}

TEST(ObjectProperties, PortAndBaudRateReopenOnlyWhenSwitchedOn) {
    ObjectRig rig;
    sim::Zelvar15Model other;
    sim::SimulatedLine& com4 = rig.sys.ports().attach(4, other);

    // While Enabled is 1, a write to Port acts immediately: the old port is closed and the new one
    // opened within the same call.
    EXPECT_EQ(rig.set(kPort, I(4)), Answer::Ok);
    EXPECT_TRUE(com4.hostOpen());
    EXPECT_FALSE(rig.line.hostOpen());
    EXPECT_EQ(rig.integer(kPortAccess), 1) << "a successful reopen leaves the flag";

    // A port that can't be opened doesn't make the write fail. The host still gets Ok, and
    // PortAccess 0 is the sign that something went wrong.
    EXPECT_EQ(rig.set(kPort, I(6)), Answer::Ok) << "no COM6";
    EXPECT_EQ(rig.integer(kPortAccess), 0);

    rig.set(kPort, I(4));
    // The reopen on COM4 leaves the flag at the 0 set by the failed attempt, so it is raised by
    // hand. The check after the speed change can then tell whether that change clears it.
    rig.set(kPortAccess, I(1));
    com4.clearLog();
    EXPECT_EQ(rig.set(kBaudRate, I(2)), Answer::Ok);
    // The speed request carries the index with its bits inverted: 2 becomes FD, and 1 becomes FE
    // in the accessor test below.
    EXPECT_EQ(ktest::requests(com4), (Strings{"SPEED xFD"})) << "the register is told its new speed";
    // The speeds checked here equal 57600 divided by the index plus one: index 2 gives 19200 and
    // index 1 gives 28800.
    EXPECT_EQ(com4.lineSettings().baud, 19200u);
    EXPECT_EQ(other.speedIndex(), 2);
    EXPECT_EQ(rig.integer(kPortAccess), 1);

    // Switched off, Port and BaudRate are merely stored: neither port is opened and no speed
    // request is sent.
    rig.set(kEnabled, I(0));
    com4.clearLog();
    rig.set(kPort, I(2));
    rig.set(kBaudRate, I(1));
    EXPECT_TRUE(com4.log().empty());
    EXPECT_FALSE(rig.line.hostOpen());
    EXPECT_EQ(rig.integer(kPort), 2);
    EXPECT_EQ(rig.integer(kBaudRate), 1);
}

TEST(ObjectProperties, ABaudRateChangeThatCannotReopenClearsPortAccess) {
    ObjectRig rig;
    // Raised first, so that the 0 below is the work of the failed reopen and not a value left from
    // before.
    rig.set(kPortAccess, I(1));
    rig.line.setAvailable(false);
    EXPECT_EQ(rig.set(kBaudRate, I(3)), Answer::Ok);
    EXPECT_EQ(rig.integer(kPortAccess), 0);
    rig.set(kPortAccess, I(1));
    EXPECT_EQ(rig.integer(kPortAccess), 1) << "the flag itself is writable";
}

// The slots are 0 for Enabled, 1 for Port, 2 for the baud rate index and 3 for the device number.
// These accessors act differently from the properties of the same meaning, so one can't be swapped
// for the other.
TEST(ObjectProperties, SettingsAccessorsInSlotOrder) {
    ObjectRig rig(RigSetup{.port = 2, .baudIndex = 0, .deviceNumber = 31});
    // The register has to carry the same number as the settings, or it would not be the device the
    // object addresses.
    rig.model.setDeviceNumber(31);
    ASSERT_TRUE(rig.object->pollRunning());
    EXPECT_EQ(rig.object->getSetting(1), 2);
    EXPECT_EQ(rig.object->getSetting(2), 0);
    EXPECT_EQ(rig.object->getSetting(3), 31);
    EXPECT_TRUE(rig.object->pollRunning());
    // Slot 0 is read last on purpose: reading it stops the poll, which the check just before needs
    // to find still running after the other three.
    EXPECT_EQ(rig.object->getSetting(0), 1);
    EXPECT_FALSE(rig.object->pollRunning()) << "reading the flag stops the poll";

    rig.set(kPortAccess, I(1));
    // Port 2 is what the object already has, and PortAccess is cleared nevertheless: writing the
    // slot is enough, whether or not the value changes.
    rig.object->setSetting(1, 2);
    EXPECT_EQ(rig.integer(kPortAccess), 0);
    rig.set(kPortAccess, I(1));
    rig.object->setSetting(2, 1);
    EXPECT_EQ(rig.integer(kPortAccess), 0);
    EXPECT_EQ(rig.integer(kBaudRate), 1);

    rig.forget();
    // Setting slot 0 to 1 is what brings the new speed into force: the register gets the inverted
    // index and the port is reopened. Through the BaudRate property the same happens during the
    // write itself.
    rig.object->setSetting(0, 1);   // tells the register 28800, reopens at it
    EXPECT_EQ(rig.wire(), (Strings{"SPEED xFE"}));
    EXPECT_EQ(rig.line.lineSettings().baud, 28800u);
    EXPECT_TRUE(rig.object->pollRunning());
    EXPECT_EQ(rig.run(kCheckLink), 0);

    // Setting slot 0 to 0 undoes all of it together: the poll, the open port, Enabled and
    // PortAccess.
    rig.object->setSetting(0, 0);
    EXPECT_FALSE(rig.object->pollRunning());
    EXPECT_FALSE(rig.line.hostOpen());
    EXPECT_EQ(rig.integer(kEnabled), 0);
    EXPECT_EQ(rig.integer(kPortAccess), 0);
}

// Enabled becomes 1 and the poll starts even though the port could not be opened. A caller who
// looks at Enabled alone would take the link for working; PortAccess is what tells the difference.
TEST(ObjectProperties, SwitchingOnThroughTheAccessorOnAMissingPortClearsPortAccess) {
    ObjectRig rig(RigSetup{.enabled = 0});
    rig.set(kPortAccess, I(1));
    rig.line.setAvailable(false);
    rig.object->setSetting(0, 1);
    EXPECT_EQ(rig.integer(kEnabled), 1);
    EXPECT_EQ(rig.integer(kPortAccess), 0);
    EXPECT_TRUE(rig.object->pollRunning());
}

TEST(ObjectProperties, ErrorDescriptionIsComputedFromLastError) {
    // Codes -1 to 41 have their own texts. The last four rows lie outside, 42 just above and -2
    // just below, and share the general text.
    const std::pair<int, const char*> table[] = {
        {-1, "Нет связи"},
        {0, "Нет ошибок"},
        {1, "Превышена разрядность введенной суммы/цены"},
        {2, "Введены налог/скидка на сумму-операция невозможна"},
        {3, "Наименование принято с ошибкой"},
        {4, "Неверный номер"},
        {5, "Установлен режим возврата - операция невозможна"},
        {6, "Ввод количества уже выполнен"},
        {7, "Не введена цена"},
        {8, "Налог/скидка не установлены"},
        {9, "Не введён номер отдела"},
        {10, "Нулевая сумма"},
        {11, "Есть регистрация с налогом/скидкой на продажу - операция невозможна"},
        {12, "Неверный пароль"},
        {13, "Буфер не заполнен"},
        {14, "Смена не открыта (нет покупок в буфере контрольной ленты)"},
        {15, "Некорректное время"},
        {16, "Некорректная дата"},
        {17, "Вводимая дата не удовлетворяет требованиям при сравнении с хранимой"},
        {18, "Режим \"ПРИНТЕР ЧЕКОВ\" не включен"},
        {19, "Чек открыт-операция невозможна"},
        {20, "Отдел закрыт"},
        {21, "Прошло 24 часа. Закройте смену"},
        {22, "Отрицательный результат"},
        {23, "Неверная цена"},
        {24, "Превышение разрядности вводимой цены"},
        {25, "Фискальная память заполнена"},
        {26, "Переполнение буфера контрольной ленты"},
        {27, "Неверное количество"},
        {28, "Ошибка произведения Цена*Количество"},
        {29, "Превышение разрядности вводимого количества"},
        {30, "Неверный номер налога"},
        {31, "Ошибка начисления налога/надбавки"},
        {32, "Неверный номер отдела"},
        {33, "Неверная сумма наличных"},
        {34, "Неверный номер PLU"},
        {35, "Отсутствует м/с расширения базы товаров"},
        {36, "Некорректная контрольная сумма штрихкода"},
        {37, "Запись невозможна. Закройте смену"},
        {38, "Устройство не включено"},
        {39, "В ККМ не введён пароль R"},
        {40, "Неверный номер продажи"},
        {41, "Выбранный порт недоступен"},
        {42, "Ошибка"},
        {100, "Ошибка"},
        {254, "Ошибка"},
        {-2, "Ошибка"},
    };
    ObjectRig rig;
    for (const auto& [code, text] : table) {
        // Writing LastError is enough to change the description, as the text is looked up when
        // ErrorDescription is read.
        rig.object->setProperty(kLastError, FakeArgs{I(code)});
        EXPECT_EQ(rig.text(kErrorDescription), u8(text)) << code;
    }
}

TEST(ObjectProperties, MethodNameFailsForIndex24AloneWhileLookupAndDispatchWork) {
    ObjectRig rig;
    for (long i = 0; i < kMethodCount; ++i) {
        // The name starts as "x", so an empty string afterwards shows that the failing index
        // clears the caller's string and doesn't just leave it alone.
        std::u16string name = u"x";
        const Answer answer = rig.object->methodName(i, 0, name);
        EXPECT_EQ(answer, i == kGetPassword ? Answer::False : Answer::Ok) << i;
        EXPECT_EQ(name.empty(), i == kGetPassword) << i;
    }
    std::u16string name;
    EXPECT_EQ(rig.object->methodName(kMethodCount, 0, name), Answer::False);
    // The failure is limited to asking for the name by index: both the English and the Russian
    // name still lead to the method, and running it works.
    EXPECT_EQ(rig.object->methodNames().lookup(u"GetPassword"), kGetPassword);
    EXPECT_EQ(rig.object->methodNames().lookup(u"ПолучитьПароль"), kGetPassword);
    rig.set(kPasswordPurpose, I(3));
    EXPECT_EQ(rig.run(kGetPassword), 0);
    EXPECT_EQ(rig.integer(kPassword), 3) << "the register's password of purpose 3";
}

TEST(ObjectProperties, NoMethodTakesParametersOrReturnsAValue) {
    ObjectRig rig;
    for (long m = 0; m < kMethodCount; ++m) {
        // Both outputs start with the wrong answer, 9 and true, so a call that returns Ok without
        // filling them is caught.
        long count = 9;
        bool has = true;
        EXPECT_EQ(rig.object->parameterCount(m, count), Answer::Ok);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(rig.object->hasReturnValue(m, has), Answer::Ok);
        EXPECT_FALSE(has);
        FakeArgs none;
        Value result;
        // With no return values, calling a method as a function is refused for every index;
        // rig.run is how these tests execute them.
        EXPECT_EQ(rig.object->callFunction(m, none, result), Answer::False);
    }
    long count = 0;
    EXPECT_EQ(rig.object->parameterCount(kMethodCount, count), Answer::False);
}

}  // namespace
}  // namespace kobj
