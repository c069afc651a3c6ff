// The DOS services of the stand-in PC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace platform {

// A DOS critical error on a standard handle, in place of the INT 24h handler.
struct CriticalError {
  std::uint8_t dos_error;  // 0Ah write fault, 0Ch general failure, ...
};

inline constexpr std::uint8_t dos_write_fault = 0x0A;
inline constexpr std::uint8_t dos_general_failure = 0x0C;

struct DosVersion {
  std::uint8_t major, minor;
};
DosVersion dos_version(const Pc& pc);

// Device information word (function 4400h): bit 7 character device, bit 0
// console input, bit 1 console output.
std::uint16_t device_information(const Pc& pc, int handle);

// Function 06h: to the screen's teletype while standard output is the
// console, else the byte to standard output.
void direct_console_output(Pc& pc, std::uint8_t byte, std::uint8_t graphics_colour = 7);

// One byte of standard input (function 3Fh), or nothing at its end.
std::optional<std::uint8_t> read_standard_input(Pc& pc);

// Function 0Ch: discard type-ahead; with wait, read one key without echo.
// Returns false when no key can arrive.
bool flush_type_ahead(Pc& pc, bool wait);

// The first environment entry that starts with prefix ("NO87=").
std::optional<std::string_view> find_environment(const Pc& pc, std::string_view prefix);

void sound_bell(Pc& pc);

}  // namespace platform
