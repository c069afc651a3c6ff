// Process entry: the stand-in PC, the front end, the font, then the run.
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "figure/figure.h"
#include "frontends/frontends.h"
#include "platform/platform.h"

int main() {
  platform::prepare_host_process();
  const std::vector<std::string> environment = platform::host_environment();
  const auto setting = [&environment](const char* name) {
    return platform::environment_value(environment, name);
  };

  // Whatever can be refused is refused before a front end takes the terminal
  // or opens a window, where the message would be hidden or wiped.
  const auto speed = platform::read_drawing_speed(setting("KALDREN_SPEED"));
  if (!speed.error.empty()) {
    std::fprintf(stderr, "%s\n", speed.error.c_str());
    return 1;
  }
  const auto scale = frontends::read_scale_setting(setting("KALDREN_SCALE"));
  if (!scale.error.empty()) {
    std::fprintf(stderr, "%s\n", scale.error.c_str());
    return 1;
  }
  auto font = platform::find_platform_font(setting("KALDREN_FONT"));
  if (!font.font) {
    std::fprintf(stderr, "%s\n", font.error.c_str());
    return 1;
  }
  const char* snapshot_setting = setting("KALDREN_SNAPSHOT");
  const std::string snapshot_path = snapshot_setting != nullptr ? snapshot_setting : "";
  if (!snapshot_path.empty()) {
    if (const auto refused = frontends::check_snapshot_path(snapshot_path)) {
      std::fprintf(stderr, "%s\n",
                   frontends::snapshot_failure_line(snapshot_path, *refused).c_str());
      return 1;
    }
  }
  // Set but empty is refused: it names no file, unlike an empty snapshot setting.
  const char* record_setting = setting("KALDREN_RECORD");
  const std::string record_path = record_setting != nullptr ? record_setting : "";
  if (record_setting != nullptr) {
    if (const auto refused = frontends::check_recording_path(record_path)) {
      std::fprintf(stderr, "%s\n",
                   frontends::recording_failure_line(record_path, *refused).c_str());
      return 1;
    }
  }
  auto choice = frontends::choose_front_end(setting("KALDREN_DISPLAY"));
  if (!choice.front_end) {
    std::fprintf(stderr, "%s\n", choice.error.c_str());
    return 1;
  }

  platform::HostStreams streams;
  platform::Pc pc;
  pc.streams = &streams;
  pc.video.font = &*font.font;
  pc.dos.environment = environment;
  // The recording looks at the screen beside the front end and at every read
  // of redirected input, from the first screen the front end is shown.
  std::optional<frontends::ScreenRecording> recording;
  std::optional<frontends::RecordingFrontEnd> recorded_front_end;
  std::optional<frontends::RecordingStreams> recorded_streams;
  platform::FrontEnd* front_end = choice.front_end.get();
  if (record_setting != nullptr) {
    recording.emplace();
    front_end = &recorded_front_end.emplace(*front_end, *recording);
    pc.streams = &recorded_streams.emplace(streams, pc.video, *recording);
  }
  platform::attach_front_end(pc, front_end);
  // A recording watches even a drawing at full speed: no point waits, but the
  // screen is looked at now and then.
  platform::pace_drawing(pc, recording && speed.points_per_second == 0
                                 ? std::numeric_limits<double>::infinity()
                                 : speed.points_per_second);

  std::optional<std::string> snapshot_error;
  std::optional<std::string> record_error;
  figure::RunHooks hooks;
  if (!snapshot_path.empty() || recording) {
    hooks.before_display_restore = [&](const platform::VideoAdapter& video) {
      // pHYs 6:5, as the window's PrintScreen snapshot has it: viewers that honour it show 4:3.
      if (!snapshot_path.empty())
        snapshot_error = frontends::write_snapshot(video, snapshot_path, {.pixel_aspect = true});
      if (recording) record_error = frontends::write_recording(*recording, video, record_path);
    };
  }

  int exit_code = figure::run_program(pc, hooks);
  // A run that ended before its display was restored ends its recording here.
  if (recording && !recording->finished())
    record_error = frontends::write_recording(*recording, pc.video, record_path);
  // Give the terminal or the window back before saying anything on stderr,
  // so that the message is the last thing on the screen.
  platform::attach_front_end(pc, nullptr);
  recorded_front_end.reset();
  choice.front_end.reset();
  if (snapshot_error) {
    std::fprintf(stderr, "%s\n",
                 frontends::snapshot_failure_line(snapshot_path, *snapshot_error).c_str());
    exit_code = 1;
  }
  if (record_error) {
    std::fprintf(stderr, "%s\n",
                 frontends::recording_failure_line(record_path, *record_error).c_str());
    exit_code = 1;
  }
  if (streams.output_error() != 0) {
    std::fprintf(stderr, "kaldren: cannot write standard output: %s\n",
                 std::strerror(streams.output_error()));
    exit_code = 1;
  }
  return exit_code;
}
