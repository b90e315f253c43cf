// The three drivers zv-test knows: what to create, how each tells its last
// error, and the common jobs it offers as buttons.
#pragma once

#include <cstddef>

namespace zvtest {

// Where a driver keeps the outcome of its last call.
struct ErrorMembers {
    enum class Kind { Functions, Properties };
    Kind kind;
    const wchar_t* code;  // a function without parameters, or a property (English name)
    const wchar_t* text;
};

// A button: one method with fixed arguments (the argument edit's syntax).
struct Job {
    int control;
    const wchar_t* label;
    const wchar_t* method;
    const wchar_t* arguments;
};

struct DriverInfo {
    const wchar_t* name;    // "rivona"
    const wchar_t* progId;  // "AddIn.Rivona"
    const wchar_t* device;  // what it drives, for the driver list
    ErrorMembers error;
    Job jobs[2];
};

// Control IDs of the job buttons: every driver's two, shown for the chosen one.
enum : int { kFirstJobControl = 1040, kJobControls = 6 };

const DriverInfo* drivers();
std::size_t driverCount();
// The job behind a button, with its driver; null when the ID is no job's.
const Job* findJob(int control, const DriverInfo** driver = nullptr);

}  // namespace zvtest
