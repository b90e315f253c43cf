// IPropertyProfile over the ProfileStore. OpenProfile selects the profile
// that Read and Write use. Read works like IPropertyBag::Read: a missing key
// answers S_OK and leaves the caller's value (its default) alone; a value of
// another type than the one the caller prepared is converted to it.
#include "tools/host/lib/detail/ConnectionCore.h"

#include "tools/host/lib/VariantText.h"

namespace host {
namespace {

// Tells the caller's log, if it gave one, why a conversion failed. The strings belong to this
// function and are freed after AddError returns, so the log must copy what it keeps, as
// ErrorLogService does.
void reportConversion(IErrorLog* log, LPCOLESTR key, VARTYPE from, VARTYPE to, HRESULT hr) {
    if (!log) return;
    const std::wstring description = L"cannot convert the stored " + formatVarType(from) + L" to " + formatVarType(to);
    EXCEPINFO info = {};
    info.bstrSource = SysAllocString(L"addinhost profile");
    info.bstrDescription = SysAllocString(description.c_str());
    info.scode = hr;
    log->AddError(key, &info);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
}

}  // namespace

HRESULT ProfileService::OpenProfile(LPCOLESTR profileName) {
    return guarded([&] {
        if (!profileName) return E_POINTER;
        std::lock_guard<std::mutex> lock(core_.mutex);
        core_.openedProfiles.emplace_back(profileName);
        // The name is not checked against the store; any non-null name becomes the current
        // profile.
        core_.currentProfile = profileName;
        return S_OK;
    });
}

HRESULT ProfileService::Read(LPCOLESTR key, VARIANT* value, IErrorLog* log) {
    return guarded([&] {
        if (!key || !value) return E_POINTER;
        ProfileAccess access;
        access.kind = ProfileAccess::Kind::Read;
        access.key = key;
        {
            // The profile name is copied and the lock given up before the rest runs. LOG may be
            // this connection's own IErrorLog, whose AddError takes the same mutex, so holding it
            // here would deadlock in reportConversion.
            std::lock_guard<std::mutex> lock(core_.mutex);
            access.profile = core_.currentProfile;
        }
        Variant stored;
        access.found = core_.store.get(access.profile, access.key, stored.get());
        HRESULT hr = S_OK;
        // Checked after the lookup, so the record can say found and still carry E_FAIL; the
        // caller's value stays as it was.
        if (core_.options.failProfileReads) {
            hr = E_FAIL;
        } else if (access.found) {
            // The type already in the caller's VARIANT is the type it asks for; VT_EMPTY accepts
            // whatever is stored. With VT_I4 5 stored and VT_BSTR prepared, the caller gets the
            // string "5".
            const VARTYPE wanted = V_VT(value);
            if (wanted == VT_EMPTY || wanted == stored.type()) {
                VariantClear(value);
                *value = stored.release();
            } else {
                Variant converted;
                // Converts into a separate variant, so a failure leaves the caller's default
                // intact. The invariant locale makes 1.5 become "1.5" whatever the user's regional
                // settings are.
                hr = VariantChangeTypeEx(converted.get(), stored.get(), LOCALE_INVARIANT, 0, wanted);
                if (SUCCEEDED(hr)) {
                    VariantClear(value);
                    *value = converted.release();
                } else {
                    reportConversion(log, key, stored.type(), wanted, hr);
                }
            }
        }
        access.result = hr;
        std::lock_guard<std::mutex> lock(core_.mutex);
        core_.profileAccesses.push_back(access);
        return hr;
    });
}

HRESULT ProfileService::Write(LPCOLESTR key, VARIANT* value) {
    return guarded([&] {
        if (!key || !value) return E_POINTER;
        ProfileAccess access;
        access.kind = ProfileAccess::Kind::Write;
        access.key = key;
        {
            std::lock_guard<std::mutex> lock(core_.mutex);
            access.profile = core_.currentProfile;
        }
        // A value the store does not accept comes back as DISP_E_BADVARTYPE, and the attempt is
        // recorded too.
        access.result = core_.store.set(access.profile, access.key, value) ? S_OK : DISP_E_BADVARTYPE;
        std::lock_guard<std::mutex> lock(core_.mutex);
        core_.profileAccesses.push_back(access);
        return access.result;
    });
}

}  // namespace host
