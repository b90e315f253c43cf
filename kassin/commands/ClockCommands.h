// The register's clock: reading the time and date, setting them.
#pragma once

#include "kassin/link/RegisterLink.h"

namespace kassin {

int GetTime(RegisterLink& link, int& Hour, int& Minute, int& Second);
int GetDate(RegisterLink& link, int& Day, int& Month, int& Year);   // two-digit year
// The seconds are not sent. Each value is taken modulo 256 before its BCD conversion.
int SetTime(RegisterLink& link, int Hour, int Minute, int Second);
int SetDate(RegisterLink& link, int Day, int Month, int Year);

}  // namespace kassin
