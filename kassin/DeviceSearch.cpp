#include "kassin/DeviceSearch.h"

#include "common/Cp1251.h"
#include "kassin/link/BaudRates.h"

namespace kassin {
namespace {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 9;

// The pieces of the page's status lines, UTF-8 here, 1251 on the page.
constexpr const char* kRegister = "  ККМ  ";
constexpr const char* kConnected = "  подключена";
constexpr const char* kNotConnected = "  не подключена";
constexpr const char* kSearching = "  Поиск ККМ подключенных к порту  COM";

// However the search ends (found, not found, or left by an exception), the
// object's own port, speed and device number are put back (when the page
// has the object's accessors) and the search button is enabled again.
class RestoreOnExit {
public:
    RestoreOnExit(RegisterLink& link, SearchView& view, SettingsSource* object)
        : link_(link), view_(view), object_(object) {}
    ~RestoreOnExit() {
        // An exception must not leave a destructor. The two separate try blocks also let the
        // button be enabled when restoring the link fails.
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

// Reads leading digits only: "12a3" gives 12 and "a3" gives 0. The limit is tested after each
// digit, so the 64-bit value cannot overflow and a longer number stops at 0x7FFFFFFF.
std::int32_t DeviceNumberOf(const std::string& text) {
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return static_cast<std::int32_t>(n);
}

std::string FoundText(const std::string& deviceText) {
    return text::utf8ToCp1251(kRegister) + deviceText + text::utf8ToCp1251(kConnected);
}
std::string NotFoundText(const std::string& deviceText) {
    return text::utf8ToCp1251(kRegister) + deviceText + text::utf8ToCp1251(kNotConnected);
}
std::string SearchingText(int port) { return text::utf8ToCp1251(kSearching) + std::to_string(port) + " ..."; }

bool RunDeviceSearch(RegisterLink& link, SearchView& view, SettingsSource* object) {
    view.SetButtonEnabled(false);
    RestoreOnExit restore(link, view, object);

    const std::string device = view.DeviceText();
    link.OpenLink(view.PortItem() + 1, view.BaudIndex());
    link.SetDeviceAddress(DeviceNumberOf(device));
    if (link.CheckLink() == 0) {
        view.SetChecked(true);
        view.SetSlogan(FoundText(device));
        return true;
    }
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        for (int baudIndex = 0; baudIndex < static_cast<int>(BaudRateTable.size()); ++baudIndex) {
            if (link.OpenLink(port, baudIndex) != 0) continue;
            view.SetSlogan(SearchingText(port));
            if (link.CheckLink() != 0) continue;
            view.SetBaudIndex(baudIndex);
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
