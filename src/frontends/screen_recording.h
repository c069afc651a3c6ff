// The run as an animated GIF, encoded as it goes: a frame whenever the
// screen has changed, each storing only the rectangle that changed, its delay
// what the screen really stayed. Bytes in memory only, so that any front end
// can keep one and write it where it may (KALDREN_RECORD, a record key, a
// page's download).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace frontends {

// A still screen (a wait for a key) is shown at most this long, and the last
// screen this long before the loop starts again.
inline constexpr std::chrono::seconds recording_longest_still{2};
// Looks closer together than this are one frame: about 30 a second, with
// looks every 16 ms as the pacing makes them.
inline constexpr std::chrono::milliseconds recording_frame_interval{30};
// The shortest delay written, in 1/100 s: viewers show anything shorter as
// a tenth of a second. A frame shorter than this is paid back by the next.
inline constexpr int recording_shortest_delay = 2;

class ScreenRecording {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Moment : std::uint8_t {
    any,    // looked at now and then: at most one look per frame interval counts
    input,  // a key came or the program reads input: this look counts, and so
            // does the next, which shows what the program made of it
  };

  ScreenRecording();
  ~ScreenRecording();
  ScreenRecording(const ScreenRecording&) = delete;
  ScreenRecording& operator=(const ScreenRecording&) = delete;

  // The screen at now: the first look is the first frame; later a new frame
  // when what it shows has changed since the last.
  void look(const platform::VideoAdapter& video, Clock::time_point now,
            Moment moment = Moment::any);
  // The screen at the end is the last frame. The GIF's bytes, or nothing
  // when it could not be encoded (or was never looked at). Later looks are
  // ignored.
  std::optional<std::vector<std::uint8_t>> finish(const platform::VideoAdapter& video,
                                                  Clock::time_point now);
  // As above, the last screen looked at being the last frame: for a front
  // end whose screen may have moved on past the run's end.
  std::optional<std::vector<std::uint8_t>> finish();
  bool finished() const { return finished_; }
  // Frames encoded so far; the latest screen is held until its delay is known.
  int frames_written() const { return frames_written_; }

 private:
  struct Encoder;
  void write_frame(int delay);

  // On the heap, with the two screens it holds: the page's stack is small.
  std::unique_ptr<Encoder> encoder_;
  bool started_ = false;
  bool finished_ = false;
  bool input_read_ = false;        // since the last look
  Clock::time_point latest_time_;  // of the screen not written yet
  Clock::time_point last_look_;
  Clock::duration elapsed_{};  // since the first frame, stills cut short
  long delays_written_ = 0;    // in 1/100 s
  int frames_written_ = 0;
};

}  // namespace frontends
