// Programming the goods table: reading and writing a PLU's name, barcode,
// price, department and sign (PLUs 1 ... 4096 in the register's own memory,
// 4097 ... 5700 in the extension module).
#pragma once

#include <string>

#include "kassin/commands/PluRecords.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

// PLUs 1 ... 5700.
bool ValidPlu(int plu);
// Whether the memory of a valid PLU is there: kOk, kNoExtensionModule for a
// PLU above 4096 without the extension module, kNoLink when that cannot be read.
int CheckPluMemory(RegisterLink& link, int plu);

// The PLU's records where they live (no checks of the number).
bool ReadPluPrice(RegisterLink& link, int plu, PluPrice& price);
bool ReadPluName(RegisterLink& link, int plu, PluNameBytes& record);

int GetRecord(RegisterLink& link, int PLUNumber, std::string& Name, std::string& BarCode, double& Price,
              int& Department, int& PLUSign);

// Refused while a shift is open (37). Checks the number (34), the extension
// module (35), the barcode's check digit (36), the price (23) and the
// department (32) before anything is written; records that would not change
// are not written.
int SetRecord(RegisterLink& link, int PLUNumber, const std::string& Name, const std::string& BarCode, double Price,
              int Department, int PLUSign);

}  // namespace kassin
