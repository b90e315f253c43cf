// The process-wide objects of `rivona`, made once when the library loads and
// shared by every extension object: the device object with its receipt image,
// the table reader, the settings file, the wait dialog and the cancel flag.
#pragma once

#include <memory>

#include "platform/System.h"
#include "rivona/DbfFile.h"
#include "rivona/RivonaSettings.h"
#include "rivona/DbfTable.h"
#include "rivona/WaitDialog.h"
#include "rivona/zelvar12/Zelvar12Device.h"

namespace rivona {

struct RivonaProcess {
    // The image starts in name-lines mode 1 with the header "Привет" and the
    // footer "Пока", both wide. The wait dialog is attached afterwards.
    RivonaProcess(platform::System& system, DbfFileSystem& files);

    platform::System& System;
    Zelvar12Device Device;
    DbfTable Reader;
    std::unique_ptr<platform::SettingsStore> SettingsFile;
    RivonaSettings Settings;
    WaitDialog* WaitForm = nullptr;
    bool Cancel = false;
};

}  // namespace rivona
