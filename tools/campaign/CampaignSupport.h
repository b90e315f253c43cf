// What the campaign hands the extension objects in place of the host: call
// parameters, the host profile, an event sink, and for rivona its receipt
// tables as dBase files kept in memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/Args.h"
#include "frame/Component.h"
#include "rivona/DbfFile.h"

namespace campaign {

// One parameter (or none), converted as OLE variants roughly are.
class ValueArgs : public frame::Args {
public:
    ValueArgs() = default;
    explicit ValueArgs(frame::Value v) : values_{std::move(v)} {}
    bool toInteger(int index, int32_t& out) const override;
    bool toReal(int index, double& out) const override;
    bool toText(int index, std::string& out) const override;
    void put(int, const frame::Value&) override {}

private:
    std::vector<frame::Value> values_;
};

class MapProfile : public frame::Profile {
public:
    bool read(const std::string& key, frame::Value& value) override;
    bool write(const std::string& key, const frame::Value& value) override;
    std::map<std::string, frame::Value> values;
};

class NullEvents : public frame::EventSink {
public:
    bool post(const std::string&, const std::string&, const std::string&) override { return true; }
};

// dBase III tables in memory, by full path (1251).
class MemoryTables : public rivona::DbfFileSystem {
public:
    struct Column {
        std::string name;
        char type;      // 'C' or 'N'
        int length;
        int decimals;
    };
    // Rows of cells already formatted as text (1251); written in code page 866.
    void put(const std::string& path, const std::vector<Column>& columns,
             const std::vector<std::vector<std::string>>& rows);
    OpenResult Open(const std::string& path, std::unique_ptr<rivona::DbfFile>& file) override;

private:
    std::map<std::string, std::shared_ptr<std::vector<std::uint8_t>>> files_;
};

std::string cp1251To866(const std::string& text);

}  // namespace campaign
