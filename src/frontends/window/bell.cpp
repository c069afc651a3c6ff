#include "frontends/window/bell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace frontends {

namespace {

constexpr int bell_hz = 800;
constexpr double bell_seconds = 0.2;
constexpr double bell_volume = 0.2;

#if defined(__linux__)
// ALSA reports a missing sound card on standard error, line after line, from
// inside SDL's attempt to open it. Its error handler is the process's own:
// set it before SDL loads the library, and the same library stays loaded.
extern "C" void say_nothing(const char*, int, const char*, int, const char*, ...) {}
using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void* quieten_sound_library() {
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  using SetHandler = int (*)(ErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler")))
    set(say_nothing);
  return library;
}
#else
void* quieten_sound_library() {
  return nullptr;
}
#endif

}  // namespace

Bell::~Bell() {
  close();
#if defined(__linux__)
  if (sound_library_ != nullptr) dlclose(sound_library_);
#endif
}

void Bell::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (audio_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_started_ = false;
  state_ = State::failed;
}

void Bell::ring() {
  if (state_ == State::unopened) {
    state_ = State::open;
    if (!open()) close();  // no sound device: nothing of SDL's audio stays behind
  }
  if (state_ != State::open) return;
  // One tone at a time: bells rung while one sounds are not stacked up.
  if (SDL_GetQueuedAudioSize(device_) > 0) return;
  const int count = static_cast<int>(rate_ * bell_seconds);
  const int half_period = std::max(1, rate_ / (2 * bell_hz));
  const int fade = std::max(1, rate_ / 200);  // no clicks at the ends
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double envelope = std::min({1.0, double(i) / fade, double(count - 1 - i) / fade});
    const double level = ((i / half_period) % 2 == 0 ? 1.0 : -1.0) * bell_volume * envelope;
    samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(level * 32767));
  }
  SDL_QueueAudio(device_, samples.data(),
                 static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

bool Bell::open() {
  sound_library_ = quieten_sound_library();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  audio_started_ = true;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) return false;
  rate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

}  // namespace frontends
