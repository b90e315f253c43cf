/*
 * Maps each setting to one key of a single section and goes to the store on every call. Nothing is
 * cached in this class, so a value the settings page writes needs no further step to reach the
 * next reader.
 */
#include "rivona/RivonaSettings.h"

#include "common/Cp1251.h"

namespace rivona {
namespace {
const char kIsEnabled[] = "IsEnabled";
const char kPortNumber[] = "PortNumber";
const char kPathToDBF[] = "PathToDBF";
const char kLinesCount[] = "LinesCount";
}  // namespace

const char* const RivonaSettings::kFileName = "Rivona22.ini";

// The comparison is exact: "COM3" gives 3, while "com3", "COM7" and an empty text fall through to
// 1.
int PortFromText(const std::string& text) {
    if (text == "COM1") return 1;
    if (text == "COM2") return 2;
    if (text == "COM3") return 3;
    if (text == "COM4") return 4;
    return 1;
}

// The name is converted on the first call and kept, so the returned reference stays valid between
// calls.
const std::string& RivonaSettings::Section() {
    static const std::string section = text::utf8ToCp1251("Общие");
    return section;
}

int RivonaSettings::IsEnabled() { return store_.readInt(Section(), kIsEnabled, 0); }
std::string RivonaSettings::PortNumber() { return store_.readString(Section(), kPortNumber, "COM1"); }
std::string RivonaSettings::PathToDBF() { return store_.readString(Section(), kPathToDBF, ""); }
int RivonaSettings::LinesCount() { return store_.readInt(Section(), kLinesCount, 0); }

void RivonaSettings::SetIsEnabled(int value) { store_.writeInt(Section(), kIsEnabled, value); }
bool RivonaSettings::SetPortNumber(const std::string& text) { return store_.writeString(Section(), kPortNumber, text); }
bool RivonaSettings::SetPathToDBF(const std::string& path) { return store_.writeString(Section(), kPathToDBF, path); }
void RivonaSettings::SetLinesCount(int value) { store_.writeInt(Section(), kLinesCount, value); }

}  // namespace rivona
