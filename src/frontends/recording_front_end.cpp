/*
 * Looks at the screen before passing on a present, pump or read, so what is showing is recorded
 * before the call can wait.
 */
#include "frontends/recording_front_end.h"

#include "platform/platform.h"

namespace frontends {

void RecordingFrontEnd::present(const platform::VideoAdapter& video) {
  video_ = &video;
  recording_.look(video, now_());
  shown_.present(video);
}

void RecordingFrontEnd::pump(platform::Keyboard& keyboard, int wait_ms) {
  if (video_ != nullptr) recording_.look(*video_, now_());
  // Only growth counts as input: 2 keys queued before and 3 after cause the second look, 2 and 2
  // do not.
  const auto queued = keyboard.queue.size();
  shown_.pump(keyboard, wait_ms);
  if (video_ != nullptr && keyboard.queue.size() > queued)
    recording_.look(*video_, now_(), ScreenRecording::Moment::input);
}

int RecordingStreams::read_byte() {
  recording_.look(video_, now_(), ScreenRecording::Moment::input);
  return streams_.read_byte();
}

}  // namespace frontends
