/*
 * Builds the shared objects in the header's member order, which matters: Settings keeps a
 * reference to the store that SettingsFile owns. The receipt image then gets its starting header
 * and footer in code page 1251.
 */
#include "rivona/RivonaProcess.h"

#include "common/Cp1251.h"
#include "rivona/zelvar12/ReceiptImage.h"

namespace rivona {

RivonaProcess::RivonaProcess(platform::System& system, DbfFileSystem& files)
    : System(system),
      Device(system),
      Reader(files),
      SettingsFile(system.openSettings(RivonaSettings::kFileName)),
      Settings(*SettingsFile) {
    ReceiptImage& image = Device.Receipt();
    image.SetNameLines(1);
    image.ClearHeader();
    image.AddHeaderLine({text::utf8ToCp1251("Привет"), true});
    image.ClearFooter();
    image.AddFooterLine({text::utf8ToCp1251("Пока"), true});
}

}  // namespace rivona
