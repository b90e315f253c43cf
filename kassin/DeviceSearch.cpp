#include "kassin/DeviceSearch.h"

#include "kassin/link/BaudRates.h"

namespace kassin {
namespace {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 9;

// "  ККМ  ", "  подключена", "  не подключена", "  Поиск ККМ подключенных к порту  COM", " ..." in 1251.
const char kRegister[] = "  \xCA\xCA\xCC  ";
const char kConnected[] = "  \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xE0";
const char kNotConnected[] = "  \xED\xE5 \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xE0";
const char kSearching[] =
    "  \xCF\xEE\xE8\xF1\xEA \xCA\xCA\xCC \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xED\xFB\xF5 \xEA "
    "\xEF\xEE\xF0\xF2\xF3  COM";

// Step 6, also when the search is left early: the object's own link back
// (only with the object's accessors), and the button enabled again.
class RestoreOnExit {
public:
    RestoreOnExit(RegisterLink& link, SearchView& view, SettingsSource* object)
        : link_(link), view_(view), object_(object) {}
    ~RestoreOnExit() {
        try {
            if (object_) {
                const ObjectLinkSettings s = object_->Read();
                if (s.enabled != 0)
                    link_.OpenLink(s.port, s.baudIndex);
                else
                    link_.CloseLink();
                link_.SetDeviceAddress(s.deviceNumber);
            }
        } catch (...) {
        }
        try {
            view_.SetButtonEnabled(true);
        } catch (...) {
        }
    }
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;

private:
    RegisterLink& link_;
    SearchView& view_;
    SettingsSource* object_;
};

}  // namespace

std::int32_t DeviceNumberOf(const std::string& text) {
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return static_cast<std::int32_t>(n);
}

std::string FoundText(const std::string& deviceText) { return kRegister + deviceText + kConnected; }
std::string NotFoundText(const std::string& deviceText) { return kRegister + deviceText + kNotConnected; }
std::string SearchingText(int port) { return kSearching + std::to_string(port) + " ..."; }

bool RunDeviceSearch(RegisterLink& link, SearchView& view, SettingsSource* object) {
    view.SetButtonEnabled(false);
    RestoreOnExit restore(link, view, object);

    const std::string device = view.DeviceText();
    link.OpenLink(view.PortItem() + 1, view.BaudItem());
    link.SetDeviceAddress(DeviceNumberOf(device));
    if (link.CheckLink() == 0) {
        view.SetChecked(true);
        view.SetSlogan(FoundText(device));
        return true;
    }
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        for (int speed = 0; speed < static_cast<int>(BaudRateTable.size()); ++speed) {
            if (link.OpenLink(port, speed) != 0) continue;
            view.SetSlogan(SearchingText(port));
            if (link.CheckLink() != 0) continue;
            view.SetBaudItem(speed);
            view.SetPortItem(port - 1);
            view.SetSlogan(FoundText(device));
            view.SetChecked(false);
            view.SetChecked(true);
            return true;
        }
    }
    view.SetSlogan(NotFoundText(device));
    return false;
}

}  // namespace kassin
