#include "frontends/window/front_end.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>

#include "frontends/picture_fit.h"
#include "frontends/recording_file.h"
#include "frontends/snapshot.h"
#include "frontends/true_colour_screen.h"
#include "frontends/window/icon.h"
#include "frontends/window/placement.h"

namespace frontends {

namespace {

constexpr const char* title = "KALDREN";
#ifdef _WIN32
constexpr const char* other_displays = "none";  // the terminal front end is not built there
#else
constexpr const char* other_displays = "terminal or none";
#endif
constexpr const char* recording_title = "KALDREN - recording (Alt-R stops)";
// Where SDL cannot tell the desktop's size.
constexpr int default_width = smallest_width * largest_scale;
constexpr int default_height = smallest_height * largest_scale;
constexpr std::uint64_t frame_interval_ms = 16;  // about one display refresh
constexpr std::uint64_t title_message_ms = 2000;

#ifdef SIGHUP
// SDL turns SIGTERM into a quit event; a hang-up ends the run the same way.
void forward_hangup(int) {
  std::raise(SIGTERM);
}

// Asks without changing anything. Without a SIGTERM handler, forwarding a hang-up would simply
// kill the process; a failed query counts as no handler.
bool sdl_handles_sigterm() {
  struct sigaction term {};
  if (sigaction(SIGTERM, nullptr, &term) != 0) return false;
  // With SA_SIGINFO set the handler is stored in the other member, so sa_handler is not compared.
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
  // The hint also reads the environment variable. A driver named there is tried with no fallback
  // to the loop below.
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
    // Naming one driver at a time makes SDL_Init try just that one, so each failure leaves its own
    // reason. Two failures "A" and "B" are reported as "A; B".
    SDL_SetHint(SDL_HINT_VIDEODRIVER, std::string(driver).c_str());
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    reasons += (reasons.empty() ? "" : "; ") + std::string(SDL_GetError());
  }
  // The last driver tried must not stay requested. The error is set after this, for open_window to
  // read, and goes through "%s" so that a percent sign in a reason is not taken as a format.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
  SDL_SetError("%s", reasons.empty() ? "no desktop video driver in SDL" : reasons.c_str());
  return false;
}

// Our frame's own layout, so that it can go to the window without conversion.
bool is_argb(const SDL_PixelFormat& format) {
  // Comparing masks instead of the format's name accepts 32-bit pixels with or without an alpha
  // channel.
  return format.BytesPerPixel == 4 && format.Rmask == 0x00FF0000u && format.Gmask == 0x0000FF00u &&
         format.Bmask == 0x000000FFu;
}

// Clipboard and primary selection text, or empty; SDL's copy freed.
std::string taken_text(char* text) {
  if (text == nullptr) return {};
  std::string copy(text);
  SDL_free(text);
  return copy;
}

std::string primary_selection() {
#if SDL_VERSION_ATLEAST(2, 26, 0)
  // Older SDL has no call for the primary selection, so there the middle button pastes the
  // clipboard.
  return taken_text(SDL_GetPrimarySelectionText());
#else
  return taken_text(SDL_GetClipboardText());
#endif
}

std::optional<ScreenArea> window_place(const Decorations& frame) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return std::nullopt;
  return place_window({usable.x, usable.y, usable.w, usable.h}, frame);
}

// The window manager's decorations are known once it has framed the window:
// a size or place chosen without them is chosen again.
void fit_to_desktop(SDL_Window* window, const std::optional<ScreenArea>& chosen) {
  Decorations frame;
  if (!chosen ||
      SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
    return;
  const auto framed = window_place(frame);
  if (!framed || *framed == *chosen) return;
  if (framed->width != chosen->width || framed->height != chosen->height)
    SDL_SetWindowSize(window, framed->width, framed->height);
  SDL_SetWindowPosition(window, framed->x, framed->y);
}

// Full screen is the picture alone, with no pointer over it.
void show_pointer_unless_full_screen(SDL_Window* window) {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  const int wanted = full ? SDL_DISABLE : SDL_ENABLE;
  if (SDL_ShowCursor(SDL_QUERY) != wanted) SDL_ShowCursor(wanted);
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(SDL_Window* window)
    : window_(window),
      host_events_(window),
      // Refused by main before the window opened; fill otherwise.
      scale_(read_scale_setting(SDL_getenv("KALDREN_SCALE")).scale) {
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
  // However the run ended (the close button too), what was recorded is kept;
  // the screen has been given back by now, so the last one looked at ends it.
  std::optional<StampedFile> saved;
  if (recording_) saved = end_recording(recording_->finish());
#ifdef SIGHUP
  if (hangup_forwarded_) std::signal(SIGHUP, SIG_DFL);
#endif
  bell_.close();
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
  if (saved && saved->error)
    std::fprintf(stderr, "kaldren: cannot save %s: %s\n", saved->name.c_str(),
                 saved->error->c_str());
}

void WindowFrontEnd::present(const platform::VideoAdapter& video) {
  video_ = &video;
  look();
  present_if_due();
}

void WindowFrontEnd::pump(platform::Keyboard& keyboard, int wait_ms) {
  present_if_due();
  look();
  const auto queued = keyboard.queue.size();
  SDL_Event event;
  int timeout = 0;
  // Keys typed ahead (while the band is drawn) do not cut a wait short; pasted
  // text that has room in the queue does.
  const bool paste_to_feed = !paste_.empty() && keyboard.queue.size() < PasteBuffer::queue_depth;
  if (wait_ms > 0 && !paste_to_feed && !keyboard.host_quit) {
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
  if (timeout > 0) host_events_.wait(timeout);
  if (SDL_PollEvent(&event)) {
    handle(event, keyboard);
    while (SDL_PollEvent(&event)) handle(event, keyboard);
    keys_.end_of_events(keyboard);
  }

  if (title_until_ms_ != 0 && now() >= title_until_ms_) {
    SDL_SetWindowTitle(window_, usual_title());
    title_until_ms_ = 0;
  }
  if (!paste_.empty()) paste_.feed(keyboard);
  // A key came: the recording shows the screen it came to, and what became of it.
  if (keyboard.queue.size() > queued) look(ScreenRecording::Moment::input);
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
    case SDL_USEREVENT:
      if (HostConsole::is_break(event))
        platform::push_keystroke(keyboard, platform::ctrl_break_keystroke);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_MIDDLE) run_command(WindowCommand::paste_selection);
      break;
    case SDL_WINDOWEVENT:
      // Full screen comes and goes by Alt-Enter and by the window manager's own keys.
      show_pointer_unless_full_screen(window_);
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
      show_pointer_unless_full_screen(window_);
      window_dirty_ = true;
      break;
    }
    case WindowCommand::save_snapshot:
      save_snapshot();
      break;
    case WindowCommand::paste_clipboard:
      paste_.add(taken_text(SDL_GetClipboardText()));
      break;
    case WindowCommand::paste_selection:
      paste_.add(primary_selection());
      break;
    case WindowCommand::toggle_recording:
      toggle_recording();
      break;
  }
}

void WindowFrontEnd::save_snapshot() {
  if (video_ == nullptr) return;
  say_saved(write_screenshot(*video_, "."));
}

void WindowFrontEnd::say_saved(const StampedFile& file) {
  const std::string message =
      file.error ? std::string(title) + " - cannot save " + file.name + ": " + *file.error
                 : std::string(title) + " - saved " + file.name;
  if (file.error)
    std::fprintf(stderr, "kaldren: cannot save %s: %s\n", file.name.c_str(), file.error->c_str());
  SDL_SetWindowTitle(window_, message.c_str());
  title_until_ms_ = now() + title_message_ms;
}

void WindowFrontEnd::toggle_recording() {
  if (video_ == nullptr) return;
  if (recording_) {
    say_saved(end_recording(recording_->finish(*video_, ScreenRecording::Clock::now())));
    return;
  }
  recording_ = std::make_unique<ScreenRecording>();
  recording_since_ = std::time(nullptr);
  look();
  SDL_SetWindowTitle(window_, recording_title);
  title_until_ms_ = 0;
}

StampedFile WindowFrontEnd::end_recording(const std::optional<std::vector<std::uint8_t>>& bytes) {
  recording_.reset();
  return save_recording(bytes, ".", recording_since_);
}

void WindowFrontEnd::look(ScreenRecording::Moment moment) {
  if (recording_ && video_ != nullptr)
    recording_->look(*video_, ScreenRecording::Clock::now(), moment);
}

const char* WindowFrontEnd::usual_title() const {
  return recording_ ? recording_title : title;
}

// Generations are compared for difference, not order, so a counter that wraps still counts as a
// change. have_picture_ covers the first picture, whose generation may equal the initial 0.
bool WindowFrontEnd::frame_waiting() const {
  const bool changed =
      video_ != nullptr && (!have_picture_ || video_->generation != shown_generation_);
  return changed || window_dirty_;
}

void WindowFrontEnd::present_if_due() {
  if (!frame_waiting()) return;
  // A last_frame_ms_ of 0 means nothing has been drawn yet, so the first frame is not held back.
  if (last_frame_ms_ != 0 && now() - last_frame_ms_ < frame_interval_ms) return;
  if (video_ != nullptr && (!have_picture_ || video_->generation != shown_generation_)) upload();
  draw();
}

void WindowFrontEnd::upload() {
  picture_size_ = true_colour_size(*video_);
  picture_.resize(static_cast<std::size_t>(picture_size_.width) *
                  static_cast<std::size_t>(picture_size_.height));
  render_true_colour(*video_, picture_.data(), picture_size_.width);
  shown_generation_ = video_->generation;
  have_picture_ = true;
}

void WindowFrontEnd::draw() {
  // A new surface after each resize; the old one is gone with it.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  SDL_Surface* target = surface;
  if (!is_argb(*surface->format)) {
    if (staging_ == nullptr || staging_->w != surface->w || staging_->h != surface->h) {
      if (staging_ != nullptr) SDL_FreeSurface(staging_);
      staging_ =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (staging_ == nullptr) return;
    }
    target = staging_;
  }
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  const Pixels frame{static_cast<std::uint32_t*>(target->pixels), target->w, target->h,
                     target->pitch / static_cast<int>(sizeof(std::uint32_t))};
  const Pixels picture{have_picture_ ? picture_.data() : nullptr,
                       have_picture_ ? picture_size_.width : 0,
                       have_picture_ ? picture_size_.height : 0, picture_size_.width};
  const PictureArea area =
      fit_picture(target->w, target->h, scale_, have_picture_ ? picture_size_.width : 320);
  scale_true_colour(picture, frame, area, argb_colour(video_ != nullptr ? video_->border : 0));
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (target != surface) SDL_BlitSurface(staging_, nullptr, surface, nullptr);
  SDL_UpdateWindowSurface(window_);
  last_frame_ms_ = std::max<std::uint64_t>(now(), 1);
  window_dirty_ = false;
}

void WindowFrontEnd::bell() {
  bell_.ring();
}

// The 64-bit count does not wrap after 49 days as SDL's 32-bit one does, so times can be compared
// directly.
std::uint64_t WindowFrontEnd::now() const {
  return SDL_GetTicks64();
}

std::unique_ptr<WindowFrontEnd> open_window(std::string& error) {
  const auto fail = [&error]() -> std::unique_ptr<WindowFrontEnd> {
    error = std::string("kaldren: cannot open a window: ") + SDL_GetError() +
            " (set KALDREN_DISPLAY=" + other_displays + ")";
    SDL_Quit();
    return nullptr;
  };
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (!init_desktop_video()) return fail();
  // X11 gives the window a surface of its own (shared memory): use it as it
  // is, not through a GL texture, whose stack would cost more memory, threads
  // and start-up time than the whole program. Drivers without such a surface
  // keep SDL's texture.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::string_view(driver) == "x11")
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Chosen as if undecorated, and again once the decorations are known.
  const auto place = window_place({});
  SDL_Window* window = SDL_CreateWindow(
      title, place ? place->x : SDL_WINDOWPOS_CENTERED, place ? place->y : SDL_WINDOWPOS_CENTERED,
      place ? place->width : default_width, place ? place->height : default_height,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return fail();
  set_window_icon(window);
  SDL_ShowWindow(window);
  // Once shown: SDL 2.26 on Wayland drops a minimum given to a hidden window.
  SDL_SetWindowMinimumSize(window, smallest_width, smallest_height);
  SDL_PumpEvents();  // for the decorations the window manager has set by now
  fit_to_desktop(window, place);
  return std::make_unique<WindowFrontEnd>(window);
}

std::unique_ptr<platform::FrontEnd> make_window_front_end(std::string& error) {
  return open_window(error);
}

}  // namespace frontends
