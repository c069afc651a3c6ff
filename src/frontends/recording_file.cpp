/*
 * Ends a recording or takes its finished GIF bytes, hands them to the file writers, and turns a
 * failure to encode into a reason the caller can print.
 */
#include "frontends/recording_file.h"

#include "frontends/careful_write.h"
#include "platform/platform.h"

namespace frontends {

std::optional<std::string> check_recording_path(const std::string& path) {
  return check_write_target(path);
}

std::optional<std::string> write_recording(ScreenRecording& recording,
                                           const platform::VideoAdapter& video,
                                           const std::string& path) {
  // Finishing ends the recording for good: a second call gets no bytes and reports the encoding
  // failure, even if only the first write went wrong.
  const auto bytes = recording.finish(video, ScreenRecording::Clock::now());
  if (!bytes) return std::string("cannot encode the recording");
  return write_file_carefully(path, *bytes);
}

StampedFile save_recording(const std::optional<std::vector<std::uint8_t>>& bytes,
                           const std::string& folder, std::time_t when) {
  if (!bytes) return {stamped_name(folder, when, "gif"), "cannot encode the recording"};
  return write_stamped_file(*bytes, folder, when, "gif");
}

std::string recording_failure_line(const std::string& path, const std::string& reason) {
  // An empty path is printed as '' so the line still shows where the name belongs.
  return "kaldren: cannot write recording " +
         (path.empty() ? std::string("''") : platform::setting_text(path)) + ": " + reason;
}

}  // namespace frontends
