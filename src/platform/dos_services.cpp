/*
 * Answers DOS calls from the state in the Pc passed in, with pc.streams deciding where bytes go.
 * When it is null or calls the handle a console, output reaches the video teletype and flushing
 * works on pc.keyboard; otherwise bytes pass through pc.streams, and its write failures leave as
 * CriticalError.
 */
#include "platform/dos_services.h"

#include "platform/front_end.h"

namespace platform {

DosVersion dos_version(const Pc& pc) {
  return {pc.dos.version_major, pc.dos.version_minor};
}

std::uint16_t device_information(const Pc& pc, int handle) {
  if (pc.streams == nullptr || pc.streams->is_console(handle)) return 0x80 | 0x03;
  return 0x0000;
}

void sound_bell(Pc& pc) {
  if (auto* front_end = pc.keyboard.front_end) front_end->bell();
}

void direct_console_output(Pc& pc, std::uint8_t byte, std::uint8_t graphics_colour) {
  if (pc.streams == nullptr || pc.streams->is_console(1)) {
    if (byte == 7) sound_bell(pc);
    teletype(pc.video, byte, graphics_colour);
    return;
  }
  switch (pc.streams->write_byte(byte)) {
    case WriteResult::ok:
      return;
    case WriteResult::write_fault:
      throw CriticalError{dos_write_fault};
    case WriteResult::failed:
      throw CriticalError{dos_general_failure};
  }
}

std::optional<std::uint8_t> read_standard_input(Pc& pc) {
  if (pc.streams == nullptr) return std::nullopt;
  const int byte = pc.streams->read_byte();
  if (byte < 0) return std::nullopt;
  return static_cast<std::uint8_t>(byte);
}

bool flush_type_ahead(Pc& pc, bool wait) {
  // Redirected input has no type-ahead to drop: without wait nothing is read; with wait one byte
  // is consumed, and false means the input ended.
  if (pc.streams != nullptr && !pc.streams->is_console(0)) {
    return !wait || read_standard_input(pc).has_value();
  }
  flush_keystrokes(pc.keyboard);
  if (!wait) return true;
  Keystroke key;
  return take_keystroke(pc.keyboard, key);
}

std::optional<std::string_view> find_environment(const Pc& pc, std::string_view prefix) {
  for (const auto& entry : pc.dos.environment) {
    // substr clamps its count, so an entry shorter than prefix just fails to match.
    if (std::string_view(entry).substr(0, prefix.size()) == prefix)
      return std::string_view(entry).substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace platform
