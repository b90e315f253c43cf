// Numbers no register field can hold, written to the properties a method
// reads: huge, non-finite or just past the limits. The method refuses them
// with its own out-of-range code before anything goes to the register; an
// integer property refuses a double that no 32-bit integer holds.
#include "ObjectRig.h"

#include <cstdlib>
#include <limits>
#include <string>

#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/SalesCommands.h"

namespace kobj {
namespace {

using namespace kassin;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 99999999999999999999, a valid N(20,0) field, read as a double.
const double kTwentyNines = std::strtod("99999999999999999999", nullptr);

TEST(ObjectBadNumbers, AmountsAndQuantitiesAreRefusedWithTheMethodsCode) {
    struct Method {
        const char* name;
        long property;
        long method;
        int code;
        double pastLow, pastHigh;   // just outside the range the method takes
    };
    const Method methods[] = {
        {"SetPrice", kPrice, kSetPrice, kWrongPrice, kMinPrice - 0.001, kMaxAmount + 0.01},
        {"SetQuantity", kQuantity, kSetQuantity, kWrongQuantity, kMinQuantity - 0.0001, kMaxQuantity + 0.001},
        {"CloseCheckDelivery", kCash, kCloseCheckDelivery, kWrongCash, kMinPrice - 0.001, kMaxCash + 0.01},
        {"AddCash", kCash, kAddCash, kWrongCash, kMinPrice - 0.001, kMaxCash + 0.01},
        {"RemoveCash", kCash, kRemoveCash, kWrongCash, kMinPrice - 0.001, kMaxCash + 0.01},
    };
    for (const Method& m : methods) {
        for (const double bad : {1e20, kTwentyNines, kInf, -kInf, kNaN, -1e20, m.pastLow, m.pastHigh}) {
            SCOPED_TRACE(std::string(m.name) + " with " + std::to_string(bad));
            ObjectRig rig;
            ASSERT_EQ(rig.set(m.property, R(bad)), Answer::Ok);
            rig.forget();
            EXPECT_EQ(rig.run(m.method), m.code);
            EXPECT_EQ(rig.wire(), Strings{}) << "nothing goes to the register";
        }
    }
}

// The gate's settings and the inputs of the other methods are integers: a
// double that no 32-bit integer holds is not stored (and opens nothing).
TEST(ObjectBadNumbers, IntegerPropertiesRefuseDoublesNoIntegerHolds) {
    const long properties[] = {kEnabled, kPort, kBaudRate, kDeviceNumber, kDepartment, kPLUNumber, kTaxNumber,
                               kCaptionPurpose, kSaleNumber, kOperatorPassword};
    for (const double bad : {1e20, kTwentyNines, kInf, -kInf, kNaN, 2147483648.0, -2147483649.0}) {
        for (const long p : properties) {
            SCOPED_TRACE("property " + std::to_string(p) + " with " + std::to_string(bad));
            ObjectRig rig;
            const int before = rig.integer(p);
            const bool open = rig.line.hostOpen();
            rig.forget();
            EXPECT_NE(rig.set(p, R(bad)), Answer::Ok);
            EXPECT_EQ(rig.integer(p), before);
            EXPECT_EQ(rig.line.hostOpen(), open);
            EXPECT_TRUE(rig.frames().empty());
        }
    }
}

}  // namespace
}  // namespace kobj
