// The two modal message boxes of the link, behind a seam: the product shows
// them (Win32LinkAlerts), tests and test programs record them.
#pragma once

#include <string>
#include <vector>

namespace kassin {

enum class LinkAlert {
    InterfaceError,   // 5 bad data blocks: "Ошибка интерфейса!"
    WriteError,       // 10 unacknowledged writes: "Ошибка записи!"
};

// Texts in code page 1251.
const std::string& LinkAlertText(LinkAlert alert);
const std::string& LinkAlertCaption();   // "Ошибка"

class LinkAlerts {
public:
    virtual ~LinkAlerts() = default;
    // Modal: returns when the user has closed the box.
    virtual void Show(LinkAlert alert) = 0;
};

// Keeps every alert instead of showing it.
class RecordingLinkAlerts : public LinkAlerts {
public:
    void Show(LinkAlert alert) override { shown.push_back(alert); }
    std::vector<LinkAlert> shown;
};

}  // namespace kassin
