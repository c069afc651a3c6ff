// Writing a file as a careful Unix tool does: what stands at the path is
// never destroyed, and a failure or a signal leaves no half-written file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace frontends {

// Whether bytes could be written to path: nullopt, or the reason they could
// not (a missing or unwritable folder, a folder or block device at the path,
// a descriptor not open for writing; without root, a file the user may not
// write or whose owner or group the new one could not be given). Opens
// nothing, so it never blocks.
std::optional<std::string> check_write_target(const std::string& path);

// A new name or a regular file (a symlink is followed to its target, the link
// stays): the bytes go to a temporary file beside it, flushed to disk, which
// takes the replaced file's mode and, where permitted, its owner, and is then
// renamed over it (other hard links keep the old file). A character device,
// FIFO or socket is written in place. One of our own descriptors, by any name
// (frontends/own_descriptor.h), is written at the descriptor as opened: a
// stream, appended where it was opened to append. Nothing else is ever
// replaced. Nullopt, or the reason it failed.
std::optional<std::string> write_file_carefully(const std::string& path,
                                                std::span<const std::uint8_t> bytes);

enum class NewFile : std::uint8_t { written, taken, failed };

// As above, but only under a name that nothing stands at yet: taken when
// something does (even a file made by another process a moment before).
NewFile write_new_file(const std::string& path, std::span<const std::uint8_t> bytes,
                       std::string& error);

}  // namespace frontends
