/*
 * Hands out in-memory settings files and exchange logs by name, each held in a map through a
 * shared pointer. A settings file appears on first request, while a log exists only once
 * exchangeLog has created it. Settings handles co-own their file, so its contents outlive each
 * handle.
 */
#include "sim/core/VirtualSystem.h"

#include "platform/NoCase.h"

namespace sim {
namespace {

class SharedStore : public platform::SettingsStore {
public:
    explicit SharedStore(std::shared_ptr<platform::IniSettingsStore> file) : file_(std::move(file)) {}
    std::optional<std::string> read(const std::string& s, const std::string& k) override { return file_->read(s, k); }
    bool write(const std::string& s, const std::string& k, const std::string& v) override {
        return file_->write(s, k, v);
    }
    bool remove(const std::string& s, const std::string& k) override { return file_->remove(s, k); }

private:
    std::shared_ptr<platform::IniSettingsStore> file_;
};

std::string folded(const std::string& name) { return platform::cp1251Folded(name); }

}  // namespace

platform::IniSettingsStore& VirtualSystem::settings(const std::string& fileName) {
    auto& slot = files_[folded(fileName)];
    if (!slot) slot = std::make_shared<platform::IniSettingsStore>();
    return *slot;
}

std::unique_ptr<platform::SettingsStore> VirtualSystem::openSettings(const std::string& fileName) {
    // Called to create the entry, so the lookup below cannot wrap a null pointer.
    settings(fileName);
    return std::make_unique<SharedStore>(files_[folded(fileName)]);
}

MemoryLog& VirtualSystem::exchangeLog(const std::string& driver) {
    // Driver names are not folded: "A" and "a" get separate logs.
    auto& slot = logs_[driver];
    if (!slot) slot = std::make_shared<MemoryLog>();
    return *slot;
}

std::unique_ptr<common::LogFile> VirtualSystem::openExchangeLog(const std::string& driver) {
    // Uses find because operator[] would insert a null entry for an unknown driver, which the next
    // open would dereference.
    const auto found = logs_.find(driver);
    if (found == logs_.end() || found->second->failOpen) return nullptr;
    return std::make_unique<MemoryLogFile>(found->second, clock_, driver);
}

}  // namespace sim
