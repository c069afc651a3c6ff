// What a front end does for the stand-in PC: show its screen, feed its
// keyboard, sound its bell.
#pragma once

namespace platform {

struct VideoAdapter;
struct Keyboard;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Show the adapter's current picture (called when the program waits or ends).
  virtual void present(const VideoAdapter& video) = 0;
  // Move host events into the keyboard queue, waiting up to wait_ms for one.
  virtual void pump(Keyboard& keyboard, int wait_ms) = 0;
  virtual void bell() = 0;
  // False when this front end can never deliver a key (headless without input).
  virtual bool has_keyboard() const = 0;
};

}  // namespace platform
