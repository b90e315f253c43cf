// What the exchange log says about the link's frames. The link knows its
// own commands and the memory spaces; the command layer installs a
// describer that also knows the memory map, the execute codes and the
// result codes (RegisterDescriber). The texts are asked for only while the
// log is on; they are short, English and UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kassin/link/Bcd.h"

namespace kassin {

class LinkDescriber {
public:
    virtual ~LinkDescriber() = default;

    // A link header: "read settings 0x0013 mode, 1 byte", "link check".
    virtual std::string Header(std::uint8_t command, std::uint16_t address, std::uint8_t count) const;
    // What a data block of the header's request holds (a block read, or a
    // block written by command/address): "mode 2"; empty when there is
    // nothing to add.
    virtual std::string Data(std::uint8_t command, std::uint16_t address, const std::uint8_t* bytes,
                             std::size_t n) const;
    // An execute block: "sale price 12.34", "close".
    virtual std::string Execute(std::uint8_t code, const ExecuteData& data) const;
    // A result byte after an execute block: "result 0: ...".
    virtual std::string Result(int code) const;
    // No result byte came within `waited` ("103 ms").
    virtual std::string MissingResult(const std::string& waited) const;

    // Frames whose bytes the log must not show: an execute block that
    // carries a password, memory that holds passwords (the data of a read or
    // a block write, the value of a byte write).
    virtual bool SecretExecute(std::uint8_t code) const;
    virtual bool SecretMemory(std::uint8_t command, std::uint16_t address, int count) const;

protected:
    // What lies at the address of a memory space (given by its read
    // command), for Header: "mode", "PLU 12 price"; empty when unknown.
    virtual std::string MemoryName(std::uint8_t readCommand, std::uint16_t address, int count) const;
};

// The link's own names, for a link without a command layer.
const LinkDescriber& PlainLinkDescriber();

// "settings", "tape", ...; empty for a command that is no memory space.
const char* SpaceName(std::uint8_t command);

}  // namespace kassin
