// The desktop window: the stand-in PC's screen and keyboard through SDL2.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/paste_buffer.h"
#include "frontends/picture_fit.h"
#include "frontends/screen_recording.h"
#include "frontends/stamped_file.h"
#include "frontends/true_colour_screen.h"
#include "frontends/window/bell.h"
#include "frontends/window/host_console.h"
#include "frontends/window/host_events.h"
#include "frontends/window/keys.h"
#include "platform/platform.h"

namespace frontends {

class WindowFrontEnd final : public platform::FrontEnd {
 public:
  // Takes over an SDL video subsystem already initialised and the window made
  // for it; see open_window. The picture goes to the window's own surface,
  // scaled by us: no renderer, so no GL stack and its threads.
  explicit WindowFrontEnd(SDL_Window* window);
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // Also remembers the adapter, so that pump can show its later changes.
  void present(const platform::VideoAdapter& video) override;
  void pump(platform::Keyboard& keyboard, int wait_ms) override;
  void bell() override;
  bool has_keyboard() const override { return true; }

  // A changed picture or a window needing a redraw not yet shown: held back
  // until a display refresh has passed since the last frame.
  bool frame_waiting() const;
  SDL_Window* window() const { return window_; }

 private:
  void handle(const SDL_Event& event, platform::Keyboard& keyboard);
  void run_command(WindowCommand command);
  void save_snapshot();
  // A saved file named in the title for a while (and a failure on stderr).
  void say_saved(const StampedFile& file);
  void toggle_recording();
  StampedFile end_recording(const std::optional<std::vector<std::uint8_t>>& bytes);
  void look(ScreenRecording::Moment moment = ScreenRecording::Moment::any);
  // The title when no message is shown in it.
  const char* usual_title() const;
  // Shows the picture if it changed (or the window needs it) and the last
  // frame is at least a display refresh old.
  void present_if_due();
  void draw();
  void upload();
  std::uint64_t now() const;

  SDL_Window* window_;
  HostEvents host_events_;
  Scale scale_;                         // KALDREN_SCALE
  std::vector<std::uint32_t> picture_;  // the adapter's pixels, as colours
  PictureSize picture_size_;
  // The frame is drawn here first when the window's own pixels are not 32-bit
  // RGB, and converted as it is copied.
  SDL_Surface* staging_ = nullptr;

  const platform::VideoAdapter* video_ = nullptr;
  bool have_picture_ = false;
  std::uint32_t shown_generation_ = 0;
  bool window_dirty_ = true;  // exposed, resized, or its textures lost
  std::uint64_t last_frame_ms_ = 0;

  WindowKeys keys_;
  PasteBuffer paste_;
  std::uint64_t title_until_ms_ = 0;  // when a temporary title gives way to the name

  // Alt-R's, from the screen when it was pressed to the screen when pressed
  // again or when the run ends.
  std::unique_ptr<ScreenRecording> recording_;
  std::time_t recording_since_ = 0;

  bool hangup_forwarded_ = false;
  Bell bell_;
  HostConsole console_;
};

// Opens the window where place_window puts it, with its icon and its smallest
// size, or returns null with error set to the one line to show when no display
// can be reached.
std::unique_ptr<WindowFrontEnd> open_window(std::string& error);
std::unique_ptr<platform::FrontEnd> make_window_front_end(std::string& error);

}  // namespace frontends
