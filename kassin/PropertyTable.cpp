#include "kassin/PropertyTable.h"

namespace kassin {
namespace {

using Kind = frame::Value::Kind;

struct PropertyRow {
    Kind kind;
    bool writable;
};

constexpr Kind I = Kind::Integer;
constexpr Kind R = Kind::Real;
constexpr Kind T = Kind::Text;

constexpr PropertyRow kRows[kPropertyCount] = {
    {I, true},  {I, true},  {I, true},  {I, true},  {I, true},    // Enabled, Port, BaudRate, DeviceNumber, OperatorPassword
    {I, true},  {I, true},  {T, true},  {R, true},  {I, true},    // Return, Credit, Name, Price, Department
    {I, false}, {T, true},  {R, true},  {I, true},  {R, false},   // LastError, BarCode, Quantity, TaxNumber, Tax
    {T, false}, {R, true},  {T, true},  {I, true},  {I, true},    // ErrorDescription, Cash, Caption, CaptionPurpose, CaptionSign
    {I, true},  {I, true},  {I, true},  {I, true},  {I, true},    // Day, Month, Year, Hour, Minute
    {I, true},  {I, true},  {I, true},  {I, false}, {I, true},    // Second, PLUNumber, PLUSign, Password, PasswordPurpose
    {I, false}, {T, false}, {T, false}, {I, false}, {I, false},   // TaxSign, Version, FMVersion, Fiscal, BasePLU
    {I, true},  {I, false}, {I, false}, {T, false}, {I, false},   // SaleNumber, PortAccess, MaxDidit, SerialNumber, Session
    {I, false}, {I, false}, {T, false}, {R, false},               // ControlTypeNumber, CheckNumber, DateTimeString, Sum
};

}  // namespace

frame::Value::Kind PropertyKind(long index) { return IsProperty(index) ? kRows[index].kind : Kind::Empty; }

bool PropertyWritable(long index) { return IsProperty(index) && kRows[index].writable; }

}  // namespace kassin
