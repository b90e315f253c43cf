// TakePort, FreePort, LockKKM, UnlockKKM, FeedPaper and GetKkmNumber.
#include "ObjectRig.h"

using namespace rvobj;

TEST(DeviceMethods, TakePortOpensThePortOfTheSettingsFile) {
    Rig rig;
    EXPECT_EQ(rig.result(Obj::kTakePort), 1);
    EXPECT_TRUE(rig.line.hostOpen());
    EXPECT_EQ(rig.process.Device.PortNumber(), 3);
    EXPECT_EQ(rig.proc(Obj::kFreePort), Answer::Ok);
    EXPECT_FALSE(rig.line.hostOpen());
    // A port without a register, and one that cannot be opened.
    rig.ini().write(rig.section(), "PortNumber", "COM2");
    EXPECT_EQ(rig.result(Obj::kTakePort), 0);
    EXPECT_EQ(rig.errorCode(), 1);
    EXPECT_EQ(rig.errorText(), cp("Ошибка инициализации порта."));
    rig.ini().write(rig.section(), "PortNumber", "COM3");
    rig.line.setAvailable(false);
    EXPECT_EQ(rig.result(Obj::kTakePort), 0);
    EXPECT_EQ(rig.errorCode(), 1);
    rig.line.setAvailable(true);
    rig.model.setFault(sim::Zelvar12Model::Fault::Silent);
    EXPECT_EQ(rig.result(Obj::kTakePort), 0);
    EXPECT_EQ(rig.errorCode(), 2);
    EXPECT_EQ(rig.errorText(), cp("Ошибка интерфейса с ККМ."));
    rig.model.clearFault();
    EXPECT_EQ(rig.result(Obj::kTakePort), 1);
    EXPECT_EQ(rig.errorCode(), 2) << "a success keeps the last failure";
}

TEST(DeviceMethods, FeedPaperConvertsItsParameter) {
    struct Case { Param lines; int result; int code; int feeds; };
    const Case cases[] = {{I(3), 1, 0, 3}, {T("x"), 0, 4, 0}, {Unconvertible(), 0, 4, 0},
                          {I(0), 0, 4, 0}, {I(51), 0, 4, 0}, {I(50), 1, 0, 50}};
    for (const Case& c : cases) {
        Rig rig;
        rig.takePort();
        const int feedsBefore = rig.model.feeds();
        EXPECT_EQ(rig.result(Obj::kFeedPaper, {c.lines}), c.result);
        EXPECT_EQ(rig.errorCode(), c.code);
        if (c.code) {
            EXPECT_EQ(rig.errorText(), cp("Недопустимое число строк прогона."));
        }
        EXPECT_EQ(rig.model.feeds() - feedsBefore, c.feeds);
    }
}

TEST(DeviceMethods, LockUnlockAndTheRegisterNumber) {
    sim::Zelvar12Options o;
    o.registerNumber = 87654321;
    Rig rig(o);
    EXPECT_EQ(rig.result(Obj::kGetKkmNumber), 0) << "port closed";
    EXPECT_EQ(rig.errorCode(), 2);
    EXPECT_EQ(rig.property(Obj::kKkmNumber).integer, 0);
    rig.takePort();
    EXPECT_EQ(rig.result(Obj::kLockKKM), 1);
    EXPECT_TRUE(rig.model.keyboardLocked());
    EXPECT_EQ(rig.result(Obj::kUnlockKKM), 1);
    EXPECT_FALSE(rig.model.keyboardLocked());
    EXPECT_EQ(rig.result(Obj::kGetKkmNumber), 1);
    EXPECT_EQ(rig.property(Obj::kKkmNumber).integer, 87654321);
    rig.model.setFault(sim::Zelvar12Model::Fault::Silent);
    rig.set(Obj::kKkmNumber, I(5));
    EXPECT_EQ(rig.result(Obj::kGetKkmNumber), 0);
    EXPECT_EQ(rig.property(Obj::kKkmNumber).integer, 5);
    EXPECT_EQ(rig.result(Obj::kLockKKM), 0);
    EXPECT_EQ(rig.errorCode(), 2);
}
