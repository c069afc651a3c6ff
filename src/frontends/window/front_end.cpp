#include "frontends/window/front_end.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "frontends/snapshot.h"
#include "frontends/window/picture.h"

namespace frontends {

namespace {

constexpr const char* title = "KALDREN";
constexpr int default_width = 960;
constexpr int default_height = 720;
constexpr std::uint64_t frame_interval_ms = 16;  // about one display refresh
constexpr std::uint64_t title_message_ms = 2000;

constexpr int bell_hz = 800;
constexpr double bell_seconds = 0.2;
constexpr double bell_volume = 0.2;

#ifdef SIGHUP
// SDL turns SIGTERM into a quit event; a hang-up ends the run the same way.
void forward_hangup(int) {
  std::raise(SIGTERM);
}

bool sdl_handles_sigterm() {
  struct sigaction term {};
  if (sigaction(SIGTERM, nullptr, &term) != 0) return false;
  return (term.sa_flags & SA_SIGINFO) != 0 ||
         (term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN);
}
#endif

bool has_setting(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr && *value != '\0';
}

// SDL falls back to drivers that draw nowhere (or take over the console) when
// no desktop answers: those only when asked for by name in SDL_VIDEODRIVER.
bool init_desktop_video() {
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (requested != nullptr && *requested != '\0') return SDL_Init(SDL_INIT_VIDEO) == 0;
  static constexpr std::string_view not_desktops[] = {"offscreen", "dummy", "evdev", "KMSDRM"};
  std::string reasons;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view driver = SDL_GetVideoDriver(i);
    if (std::find(std::begin(not_desktops), std::end(not_desktops), driver) !=
        std::end(not_desktops))
      continue;
    // Without these libwayland cannot connect and says so on standard error.
    if (driver == "wayland" && !has_setting("WAYLAND_DISPLAY") && !has_setting("XDG_RUNTIME_DIR"))
      continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, std::string(driver).c_str());
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    reasons += (reasons.empty() ? "" : "; ") + std::string(SDL_GetError());
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
  SDL_SetError("%s", reasons.empty() ? "no desktop video driver in SDL" : reasons.c_str());
  return false;
}

int whole_multiple(int target, int size) {
  return std::max(1, (target + size - 1) / size);
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(SDL_Window* window, SDL_Renderer* renderer)
    : window_(window), renderer_(renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    render_targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    max_texture_ = {info.max_texture_width, info.max_texture_height};
  }
  SDL_StartTextInput();
#ifdef SIGHUP
  struct sigaction hangup {};
  // A hang-up already ignored (nohup) or handled stays as it is.
  if (sigaction(SIGHUP, nullptr, &hangup) == 0 && (hangup.sa_flags & SA_SIGINFO) == 0 &&
      hangup.sa_handler == SIG_DFL && sdl_handles_sigterm()) {
    struct sigaction forward {};
    forward.sa_handler = forward_hangup;
    sigemptyset(&forward.sa_mask);
    hangup_forwarded_ = sigaction(SIGHUP, &forward, nullptr) == 0;
  }
#endif
}

WindowFrontEnd::~WindowFrontEnd() {
#ifdef SIGHUP
  if (hangup_forwarded_) std::signal(SIGHUP, SIG_DFL);
#endif
  if (audio_device_ != 0) SDL_CloseAudioDevice(audio_device_);
  if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

void WindowFrontEnd::present(const platform::VideoAdapter& video) {
  video_ = &video;
  present_if_due();
}

void WindowFrontEnd::pump(platform::Keyboard& keyboard, int wait_ms) {
  present_if_due();
  SDL_Event event;
  // Waiting looks at the host's events itself: one look per call keeps an
  // idle poll loop cheap.
  int timeout = 0;
  if (wait_ms > 0 && keyboard.queue.empty() && paste_.empty() && !keyboard.host_quit) {
    // Wake for a frame held back, or a title to restore, as well as for events.
    std::uint64_t limit = static_cast<std::uint64_t>(wait_ms);
    const std::uint64_t t = now();
    if (frame_waiting()) {
      const std::uint64_t due = last_frame_ms_ + frame_interval_ms;
      limit = std::min(limit, due > t ? due - t : 0);
    }
    if (title_until_ms_ != 0)
      limit = std::min(limit, title_until_ms_ > t ? title_until_ms_ - t : 0);
    timeout = static_cast<int>(limit);
  }
  if (timeout > 0 ? SDL_WaitEventTimeout(&event, timeout) : SDL_PollEvent(&event)) {
    handle(event, keyboard);
    while (SDL_PollEvent(&event)) handle(event, keyboard);
    keys_.end_of_events(keyboard);
  }

  if (title_until_ms_ != 0 && now() >= title_until_ms_) {
    SDL_SetWindowTitle(window_, title);
    title_until_ms_ = 0;
  }
  if (!paste_.empty()) paste_.feed(keyboard);
  present_if_due();
}

void WindowFrontEnd::handle(const SDL_Event& event, platform::Keyboard& keyboard) {
  switch (event.type) {
    case SDL_QUIT:
      keyboard.host_quit = true;
      break;
    case SDL_KEYDOWN:
      run_command(keys_.key_down(event.key, keyboard));
      break;
    case SDL_KEYUP:
      keys_.key_up(event.key, keyboard);
      break;
    case SDL_TEXTINPUT:
      keys_.text_input(event.text, keyboard);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_MIDDLE) run_command(WindowCommand::paste);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          window_dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      window_dirty_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // Every texture is lost with the device.
      if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
      if (picture_ != nullptr) SDL_DestroyTexture(picture_);
      upscaled_ = picture_ = nullptr;
      have_picture_ = false;
      window_dirty_ = true;
      break;
    default:
      break;
  }
}

void WindowFrontEnd::run_command(WindowCommand command) {
  switch (command) {
    case WindowCommand::none:
      break;
    case WindowCommand::toggle_fullscreen: {
      const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      window_dirty_ = true;
      break;
    }
    case WindowCommand::save_snapshot:
      save_snapshot();
      break;
    case WindowCommand::paste:
      if (char* text = SDL_GetClipboardText(); text != nullptr) {
        paste_.add(text);
        SDL_free(text);
      }
      break;
  }
}

void WindowFrontEnd::save_snapshot() {
  if (video_ == nullptr) return;
  const Screenshot shot = write_screenshot(*video_, ".");
  const std::string message =
      shot.error ? std::string(title) + " - cannot save " + shot.name + ": " + *shot.error
                 : std::string(title) + " - saved " + shot.name;
  if (shot.error)
    std::fprintf(stderr, "kaldren: cannot save %s: %s\n", shot.name.c_str(), shot.error->c_str());
  SDL_SetWindowTitle(window_, message.c_str());
  title_until_ms_ = now() + title_message_ms;
}

bool WindowFrontEnd::frame_waiting() const {
  const bool changed =
      video_ != nullptr && (!have_picture_ || video_->generation != shown_generation_);
  return changed || window_dirty_;
}

void WindowFrontEnd::present_if_due() {
  if (!frame_waiting()) return;
  if (last_frame_ms_ != 0 && now() - last_frame_ms_ < frame_interval_ms) return;
  if (video_ != nullptr && (!have_picture_ || video_->generation != shown_generation_)) upload();
  draw();
}

void WindowFrontEnd::upload() {
  const PictureSize size = picture_size(*video_);
  if (picture_ == nullptr || size != picture_size_) {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 size.width, size.height);
    have_picture_ = false;
    if (picture_ == nullptr) return;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    picture_size_ = size;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return;
  render_picture(*video_, static_cast<std::uint32_t*>(pixels),
                 pitch / static_cast<int>(sizeof(std::uint32_t)));
  SDL_UnlockTexture(picture_);
  shown_generation_ = video_->generation;
  have_picture_ = true;
}

void WindowFrontEnd::draw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const PictureArea area = picture_area(width, height);
  const SDL_Rect target{area.x, area.y, area.width, area.height};

  SDL_Texture* source = have_picture_ ? picture_ : nullptr;
  if (source != nullptr && render_targets_) {
    // Sharp scaling: whole-pixel blocks first, then a smooth step down to the area.
    const PictureSize up{picture_size_.width * whole_multiple(area.width, picture_size_.width),
                         picture_size_.height * whole_multiple(area.height, picture_size_.height)};
    const bool fits = up.width <= max_texture_.width && up.height <= max_texture_.height;
    const bool exact = up.width == area.width && up.height == area.height;
    if (fits && !exact) {
      if (upscaled_ == nullptr || up != upscaled_size_) {
        if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
        upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      up.width, up.height);
        if (upscaled_ != nullptr) SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
        upscaled_size_ = up;
      }
      if (upscaled_ != nullptr && SDL_SetRenderTarget(renderer_, upscaled_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        source = upscaled_;
      }
    }
  }

  const platform::Rgb border = platform::rgbi_colour(video_ != nullptr ? video_->border : 0);
  SDL_SetRenderDrawColor(renderer_, border.r, border.g, border.b, 0xFF);
  SDL_RenderClear(renderer_);
  if (source != nullptr) SDL_RenderCopy(renderer_, source, nullptr, &target);
  SDL_RenderPresent(renderer_);
  last_frame_ms_ = std::max<std::uint64_t>(now(), 1);
  window_dirty_ = false;
}

void WindowFrontEnd::bell() {
  if (audio_ == Audio::failed) return;
  if (audio_ == Audio::unopened) audio_ = open_audio() ? Audio::open : Audio::failed;
  if (audio_ != Audio::open) return;
  // One tone at a time: bells rung while one sounds are not stacked up.
  if (SDL_GetQueuedAudioSize(audio_device_) > 0) return;
  const int count = static_cast<int>(audio_rate_ * bell_seconds);
  const int half_period = std::max(1, audio_rate_ / (2 * bell_hz));
  const int fade = std::max(1, audio_rate_ / 200);  // no clicks at the ends
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double envelope = std::min({1.0, double(i) / fade, double(count - 1 - i) / fade});
    const double level = ((i / half_period) % 2 == 0 ? 1.0 : -1.0) * bell_volume * envelope;
    samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(level * 32767));
  }
  SDL_QueueAudio(audio_device_, samples.data(),
                 static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

bool WindowFrontEnd::open_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioSpec have{};
  audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (audio_device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  audio_rate_ = have.freq;
  SDL_PauseAudioDevice(audio_device_, 0);
  return true;
}

std::uint64_t WindowFrontEnd::now() const {
  return SDL_GetTicks64();
}

std::unique_ptr<WindowFrontEnd> open_window(std::string& error) {
  const auto fail = [&error]() -> std::unique_ptr<WindowFrontEnd> {
    error = std::string("kaldren: cannot open a window: ") + SDL_GetError() +
            " (set KALDREN_DISPLAY=terminal or none)";
    SDL_Quit();
    return nullptr;
  };
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (!init_desktop_video()) return fail();
  SDL_Window* window =
      SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, default_width,
                       default_height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return fail();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    const std::string reason = SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_SetError("%s", reason.c_str());
    return fail();
  }
  return std::make_unique<WindowFrontEnd>(window, renderer);
}

std::unique_ptr<platform::FrontEnd> make_window_front_end(std::string& error) {
  return open_window(error);
}

}  // namespace frontends
