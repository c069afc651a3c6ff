// The screen as an indexed PNG.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "frontends/stamped_file.h"
#include "platform/platform.h"

namespace frontends {

struct PngOptions {
  // pHYs of 6 across and 5 down, so viewers that honour it show 4:3.
  bool pixel_aspect = false;
};

// Writes the 320×200 surface with the palette as shown, as a careful Unix
// tool writes a file (frontends/careful_write.h): a regular file is replaced
// atomically keeping its mode and owner, a symlink is followed, a device,
// FIFO or socket is written in place, one of our own descriptors is written
// at the descriptor. On failure returns the reason; what stood at the path is
// left as it was.
std::optional<std::string> write_snapshot(const platform::VideoAdapter& video,
                                          const std::string& path, PngOptions options = {});

// What can be known of path before the run: nullopt, or why no snapshot
// could be written there.
std::optional<std::string> check_snapshot_path(const std::string& path);

// The one line on standard error for a snapshot that cannot be written.
std::string snapshot_failure_line(const std::string& path, const std::string& reason);

using Screenshot = StampedFile;

// A screenshot in folder, kaldren-YYYYMMDD-HHMMSS.png at the local time when,
// with -2, -3 ... after it when that name is taken: nothing is replaced.
Screenshot write_screenshot(const platform::VideoAdapter& video, const std::string& folder,
                            std::time_t when = std::time(nullptr));

}  // namespace frontends
