// The settings page's search for the register: the chosen port and speed
// first, then every port 1 ... 9 at every speed, with the device number
// typed on the page. Afterwards the object's own link is always put back.
#pragma once

#include <cstdint>
#include <string>

#include "kassin/link/RegisterLink.h"

namespace kassin {

// The page's controls as the search sees them. Texts in code page 1251.
class SearchView {
public:
    virtual int PortItem() = 0;                // port list: item k is port k + 1
    virtual int BaudIndex() = 0;               // speed list: item k is baud index k
    virtual std::string DeviceText() = 0;      // the device-number box
    virtual void SetPortItem(int item) = 0;
    virtual void SetBaudIndex(int baudIndex) = 0;
    virtual void SetChecked(bool checked) = 0; // the "enabled" check box
    virtual void SetSlogan(const std::string& text) = 0;
    virtual void SetButtonEnabled(bool enabled) = 0;

protected:
    ~SearchView() = default;
};

// The object's settings as the page reads them back (IComponentSettings).
struct ObjectLinkSettings {
    std::int32_t enabled = 0;
    std::int32_t port = 0;
    std::int32_t baudIndex = 0;
    std::int32_t deviceNumber = 0;
};

class SettingsSource {
public:
    virtual ObjectLinkSettings Read() = 0;

protected:
    ~SettingsSource() = default;
};

// The number in the device-number box; 0 when it is empty.
std::int32_t DeviceNumberOf(const std::string& text);

// Status lines of the search.
std::string FoundText(const std::string& deviceText);
std::string NotFoundText(const std::string& deviceText);
std::string SearchingText(int port);

// Runs the search. `object` is null when the object offers no settings
// accessors: the link is then left as the search left it.
// Answers true when the controls were changed (a register was found).
bool RunDeviceSearch(RegisterLink& link, SearchView& view, SettingsSource* object);

}  // namespace kassin
