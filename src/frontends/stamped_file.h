// Files a key saves (PrintScreen's PNG, a recording's GIF): named for the
// local time, never in place of anything that stands in the folder.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace frontends {

struct StampedFile {
  std::string name;                  // the file written, or the one that was tried
  std::optional<std::string> error;  // why it could not be written
};

// folder/kaldren-YYYYMMDD-HHMMSS.EXTENSION at the local time when, with -2,
// -3 ... before the extension from the second number on ("." leaves the
// folder out).
std::string stamped_name(const std::string& folder, std::time_t when, std::string_view extension,
                         int number = 1);

// The bytes under the first stamped name that nothing stands at (frontends/careful_write.h).
StampedFile write_stamped_file(std::span<const std::uint8_t> bytes, const std::string& folder,
                               std::time_t when, std::string_view extension);

}  // namespace frontends
