// The process-wide objects of `rivona`, made once when the library loads and
// shared by every extension object: the device object with its receipt image,
// the table reader, the settings file, the wait dialog and the cancel flag.
#pragma once

#include <memory>

#include "platform/System.h"
#include "rivona/DbfFile.h"
#include "rivona/RivonaSettings.h"
#include "rivona/TbDBF.h"
#include "rivona/WaitDialog.h"
#include "rivona/zelvar12/Zelvar12Class.h"

namespace rivona {

struct TRivonaProcess {
    // The image starts in name-lines mode 1 with the header "Привет" and the
    // footer "Пока", both wide. The wait dialog is attached afterwards.
    TRivonaProcess(platform::System& system, TDbfFileSystem& files);

    platform::System& System;
    TZelvar12 Device;
    TTbDBF Reader;
    std::unique_ptr<platform::SettingsStore> SettingsFile;
    TRivonaSettings Settings;
    TWaitDialog* WaitForm = nullptr;
    bool Cancel = false;
};

}  // namespace rivona
