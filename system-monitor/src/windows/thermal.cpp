#include "system-monitor/src/windows/thermal.h"

#include <windows.h>

#include <oleauto.h>
#include <wbemidl.h>

#include <utility>

#include "base/windows/com_ref.h"

namespace zelvo::system_monitor {
namespace {

class Bstr {
public:
    explicit Bstr(wchar_t const* text) : s_(SysAllocString(text)) {}
    Bstr(Bstr const&) = delete;
    Bstr& operator=(Bstr const&) = delete;
    ~Bstr() { SysFreeString(s_); }
    BSTR get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    BSTR s_;
};

std::optional<std::uint32_t> whole_number(IWbemClassObject* object, wchar_t const* name) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED(object->Get(name, 0, &value, nullptr, nullptr)))
        return std::nullopt;
    std::optional<std::uint32_t> out;
    // CIM's uint32 travels as VT_I4.
    if (value.vt == VT_I4 && value.lVal >= 0)
        out = static_cast<std::uint32_t>(value.lVal);
    else if (value.vt == VT_UI4)
        out = value.ulVal;
    VariantClear(&value);
    return out;
}

// A hung management service must not hold the event loop for ever.
constexpr long kQueryWaitMs = 5000;

}  // namespace

Sensor thermal_zone_sensor(std::optional<std::uint32_t> current, std::optional<std::uint32_t> critical) {
    auto celsius = [](std::uint32_t tenths_kelvin) { return float(double(tenths_kelvin) / 10.0 - 273.15); };
    Sensor s{.label = "Computer"};
    if (current)
        s.celsius = celsius(*current);
    if (critical && *critical != 0)
        s.critical = celsius(*critical);
    return s;
}

std::vector<Sensor> read_thermal_zone() {
    // A thread already in another apartment (a window's thread is
    // single-threaded) is used as it is.
    win::ComApartment com(COINIT_MULTITHREADED);
    if (!com.usable())
        return {};
    win::ComRef<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.out_void())))
        return {};
    Bstr space(L"root\\WMI"), language(L"WQL"), query(L"SELECT * FROM MSAcpi_ThermalZoneTemperature");
    if (!space || !language || !query)
        return {};
    win::ComRef<IWbemServices> services;
    if (FAILED(locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.out())))
        return {};
    // The caller's own identity for the calls, whatever the process set up.
    if (FAILED(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
        return {};
    win::ComRef<IEnumWbemClassObject> zones;
    if (FAILED(services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, zones.out())))
        return {};
    win::ComRef<IWbemClassObject> zone;
    ULONG returned = 0;
    if (zones->Next(kQueryWaitMs, 1, zone.out(), &returned) != WBEM_S_NO_ERROR || returned == 0)
        return {};
    return {thermal_zone_sensor(whole_number(zone.get(), L"CurrentTemperature"),
                                whole_number(zone.get(), L"CriticalTripPoint"))};
}

}  // namespace zelvo::system_monitor
