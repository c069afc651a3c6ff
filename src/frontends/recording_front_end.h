// A recording beside the front end that shows the run: it looks at the
// stand-in PC's screen (never at what a front end made of it) whenever the
// platform shows it or takes host events, and whenever the program reads
// redirected standard input, where no front end is asked.
#pragma once

#include "frontends/screen_recording.h"
#include "platform/platform.h"

namespace frontends {

using RecordingClock = ScreenRecording::Clock::time_point (*)();

// Forwards everything to the front end it wraps, looking at the screen first,
// and again when a key came.
class RecordingFrontEnd final : public platform::FrontEnd {
 public:
  RecordingFrontEnd(platform::FrontEnd& shown, ScreenRecording& recording,
                    RecordingClock now = ScreenRecording::Clock::now)
      : shown_(shown), recording_(recording), now_(now) {}

  void present(const platform::VideoAdapter& video) override;
  void pump(platform::Keyboard& keyboard, int wait_ms) override;
  void bell() override { shown_.bell(); }
  bool has_keyboard() const override { return shown_.has_keyboard(); }

 private:
  platform::FrontEnd& shown_;
  ScreenRecording& recording_;
  RecordingClock now_;
  const platform::VideoAdapter* video_ = nullptr;  // the one presented
};

// Standard handles whose every read of input is a moment the screen is
// recorded: the program waits for it.
class RecordingStreams final : public platform::StandardStreams {
 public:
  RecordingStreams(platform::StandardStreams& streams, const platform::VideoAdapter& video,
                   ScreenRecording& recording, RecordingClock now = ScreenRecording::Clock::now)
      : streams_(streams), video_(video), recording_(recording), now_(now) {}

  int read_byte() override;
  platform::WriteResult write_byte(std::uint8_t byte) override { return streams_.write_byte(byte); }
  bool is_console(int handle) const override { return streams_.is_console(handle); }

 private:
  platform::StandardStreams& streams_;
  const platform::VideoAdapter& video_;
  ScreenRecording& recording_;
  RecordingClock now_;
};

}  // namespace frontends
