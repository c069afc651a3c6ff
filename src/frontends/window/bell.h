// The window's bell: a short tone through SDL's audio, opened on the first
// ring. A machine without sound rings silently, and says nothing about it.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace frontends {

class Bell {
 public:
  Bell() = default;
  ~Bell();
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  void ring();
  // Closes the sound device; before SDL itself is shut down.
  void close();

 private:
  bool open();

  enum class State { unopened, open, failed } state_ = State::unopened;
  bool audio_started_ = false;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
  void* sound_library_ = nullptr;  // held so that its quiet error handler stays
};

}  // namespace frontends
