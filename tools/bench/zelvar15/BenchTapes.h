// The full control tapes the zelvar15 benchmark walks, each as a tape
// script (sim/zelvar15/Zelvar15Tape.h) that zv-zelvar15-sim runs with
// --tape FILE and the native tests load into their simulated register.
// Both hold 2560 records as the simulator's own full tape lays them out
// (receipts of 5, every third record a PLU sale, 1 receipt in 40 a return,
// 1 record in 25 a credit sale, no taxes); they differ in which PLUs sell:
//
//   shop      400 programmed goods (PLUs 1 ... 400), sold Zipf-like: the
//             n-th best seller 1/n as often as the best one; which PLU is
//             the n-th is a seeded shuffle. A few hundred distinct PLUs,
//             some sold dozens of times.
//   distinct  every PLU sale a PLU of its own (853 of 1 ... 5700, some in
//             the extension module): the worst case for reading each PLU
//             once per pass.
//
// Deterministic: the same seed gives the same script on every machine.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct BenchTape {
    std::string name;               // "shop", "distinct"
    std::string what;               // one line for the output
    std::string script;
    long long cashHundredths = 0;   // what the records add to the drawer
    int records = 0;
    int pluSales = 0;
    int distinctPlus = 0;           // PLUs sold at least once
    int mostSales = 0;              // sales of the best-selling PLU
};

BenchTape ShopTape(unsigned seed = 1);
BenchTape DistinctTape(unsigned seed = 1);

// The tapes by name, in the order above.
const std::vector<std::string>& BenchTapeNames();
// False for an unknown name.
bool MakeBenchTape(const std::string& name, BenchTape& tape, unsigned seed = 1);

}  // namespace bench
