// The ACPI thermal zone through the management interface. Windows-only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "system-monitor/src/picture.h"

namespace zelvo::system_monitor {

// The zone as the sensor "Computer", from tenths of a kelvin; a critical
// trip point of 0 means the firmware sets none.
Sensor thermal_zone_sensor(std::optional<std::uint32_t> current, std::optional<std::uint32_t> critical);

// The first zone of root\WMI's MSAcpi_ThermalZoneTemperature; none when the
// query fails or finds nothing.
std::vector<Sensor> read_thermal_zone();

}  // namespace zelvo::system_monitor
