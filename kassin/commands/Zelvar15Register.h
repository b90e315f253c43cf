// Everything the extension object needs of register "ЗЕЛВАР-15", in one
// object that lives as long as the library: the link (port, device address,
// primitives), the receipt operations with their running amount and the
// control-tape reader with its pass state. The stateless operations of the
// memory map take the link:
//
//   kassin::Zelvar15Register reg(system, alerts);
//   reg.link.OpenLink(port, baudIndex);
//   reg.link.SetDeviceAddress(deviceNumber);
//   int code = reg.sales.SetPrice(price, name);
//   code = kassin::GetStatus(reg.link, version, fmVersion, serial, fiscal, basePlu, maxDigits, session);
//   code = reg.tape.ReadSale(sale);
#pragma once

#include "kassin/commands/CaptionCommands.h"
#include "kassin/commands/CashTotal.h"
#include "kassin/commands/ClockCommands.h"
#include "kassin/commands/ControlTapeReader.h"
#include "kassin/commands/ErrorTexts.h"
#include "kassin/commands/PasswordTaxCommands.h"
#include "kassin/commands/PluCommands.h"
#include "kassin/commands/RegisterDescriber.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/SalesCommands.h"
#include "kassin/commands/StatusCommands.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

struct Zelvar15Register {
    // The link's exchange log names the register's memory, codes and results.
    Zelvar15Register(platform::System& system, LinkAlerts& alerts) : link(system, alerts), sales(link), tape(link) {
        link.SetDescriber(RegisterNames());
    }
    Zelvar15Register(const Zelvar15Register&) = delete;
    Zelvar15Register& operator=(const Zelvar15Register&) = delete;

    RegisterLink link;
    SalesCommands sales;
    ControlTapeReader tape;
};

}  // namespace kassin
