#include "rivona/RivonaProcess.h"

#include "common/Cp1251.h"
#include "rivona/zelvar12/Check.h"

namespace rivona {

TRivonaProcess::TRivonaProcess(platform::System& system, TDbfFileSystem& files)
    : System(system),
      Device(system),
      Reader(files),
      SettingsFile(system.openSettings(TRivonaSettings::kFileName)),
      Settings(*SettingsFile) {
    TCheck& image = Device.Receipt();
    image.SetNameLines(1);
    image.ClearHeader();
    image.AddHeaderLine({text::utf8ToCp1251("Привет"), true});
    image.ClearFooter();
    image.AddFooterLine({text::utf8ToCp1251("Пока"), true});
    Device.SetLastError(0);
}

}  // namespace rivona
