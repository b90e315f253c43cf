// The receipt operations: mode password, sale registration by price and
// name or by PLU, quantity, department, taxes, return and credit marks,
// subtotal, closing, cash in and out, cancelling a sale. Each checks its
// arguments, then the register's settings, then sends one execute block,
// and returns 0, -1 (link failure), a check code or the register's result.
#pragma once

#include <string>

#include "kassin/commands/ExecuteCodes.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {


inline constexpr double kMaxAmount = 335544.31;
inline constexpr double kMinPrice = 0.01;
inline constexpr double kMaxQuantity = 999999.999;
inline constexpr double kMinQuantity = 0.001;
inline constexpr double kMaxCash = 9999999.99;
inline constexpr int kStatusPolls = 100;

class SalesCommands {
public:
    explicit SalesCommands(RegisterLink& link) : link_(link) {}

    // The component's own idea of the registration's amount; only the range
    // checks use it, it is never sent.
    double RunningAmount() const { return runningAmount_; }
    void SetRunningAmount(double amount) { runningAmount_ = amount; }

    int ReadMode(int& mode);
    int SendModePassword(int password);
    int ResetMode();
    int SetPrice(double price, const std::string& name);
    int SetPricePLU(int plu);
    int SetQuantity(double quantity);
    int SetDepartment(int department);
    int CloseCheck();
    int SetSignCheck(int isReturn, int isCredit);
    int SubResult();
    int SetTaxSale(int tax);
    int SetTaxCheck(int tax);
    int CloseCheckDelivery(double cash);
    int AddCash(double cash);
    int RemoveCash(double cash);
    int SaleAnnulate(int number);

private:
    // Execute, then the result byte; -1 when the execute failed.
    int ExecuteForResult(std::uint8_t code, const ExecuteData& data);
    int CashOperation(std::uint8_t code, double cash);
    // Reads the set-tax mask; kOk when the tax is set, kTaxNotSet or kNoLink.
    int CheckTaxSet(int tax);

    RegisterLink& link_;
    double runningAmount_ = 0.0;
};

}  // namespace kassin
