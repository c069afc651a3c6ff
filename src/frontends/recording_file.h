// KALDREN_RECORD's file: looked at before the run, written at its end, both
// as the snapshot's (frontends/careful_write.h); and a recording a key made,
// saved as PrintScreen's file is.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "frontends/screen_recording.h"
#include "frontends/stamped_file.h"

namespace frontends {

// Nullopt, or why no recording could be written at path (empty included).
std::optional<std::string> check_recording_path(const std::string& path);

// The recording finished with the screen as it stands and written to path:
// a file replaced whole or not at all. Nullopt, or the reason it failed.
std::optional<std::string> write_recording(ScreenRecording& recording,
                                           const platform::VideoAdapter& video,
                                           const std::string& path);

// A finished recording's bytes (nothing: it could not be encoded) in folder
// as kaldren-YYYYMMDD-HHMMSS.gif for when, with -2, -3 ... where that is taken.
StampedFile save_recording(const std::optional<std::vector<std::uint8_t>>& bytes,
                           const std::string& folder, std::time_t when);

// The one line on standard error for a recording that cannot be written.
std::string recording_failure_line(const std::string& path, const std::string& reason);

}  // namespace frontends
