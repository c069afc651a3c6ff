// KALDREN_RECORD's file: looked at before the run, written at its end, both
// as the snapshot's (frontends/careful_write.h).
#pragma once

#include <optional>
#include <string>

#include "frontends/screen_recording.h"

namespace frontends {

// Nullopt, or why no recording could be written at path (empty included).
std::optional<std::string> check_recording_path(const std::string& path);

// The recording finished with the screen as it stands and written to path:
// a file replaced whole or not at all. Nullopt, or the reason it failed.
std::optional<std::string> write_recording(ScreenRecording& recording,
                                           const platform::VideoAdapter& video,
                                           const std::string& path);

// The one line on standard error for a recording that cannot be written.
std::string recording_failure_line(const std::string& path, const std::string& reason);

}  // namespace frontends
