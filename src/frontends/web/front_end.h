// The web page's front end: the stand-in PC's screen on the page's canvas,
// its keyboard fed from the page's key events. Waits hand the browser back
// its thread (ASYNCIFY), so the page idles between key events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/paste_buffer.h"
#include "frontends/screen_recording.h"
#include "frontends/web/keys.h"
#include "platform/platform.h"

namespace frontends {

class WebFrontEnd final : public platform::FrontEnd {
 public:
  void present(const platform::VideoAdapter& video) override;
  void pump(platform::Keyboard& keyboard, int wait_ms) override;
  void bell() override;
  bool has_keyboard() const override { return true; }

  // Shows the screen as it stands at the end of the run and keeps it there;
  // a recording ends with it.
  void show_final(const platform::VideoAdapter& video);

 private:
  void take_events(platform::Keyboard& keyboard);
  void show_if_changed();
  void yield_to_page(int wait_ms, platform::Keyboard& keyboard);
  // How long to wait when asked for wait_ms: longer while nothing happens.
  int idle_wait(int wait_ms, const platform::Keyboard& keyboard);
  // The page's Record: from the screen then until asked again or the run
  // ends, when the page is handed the GIF.
  void set_recording(bool on);
  void hand_over_recording(const platform::VideoAdapter& video);
  void look(ScreenRecording::Moment moment = ScreenRecording::Moment::any);

  const platform::VideoAdapter* video_ = nullptr;
  bool shown_ = false;
  std::uint32_t shown_generation_ = 0;
  bool final_ = false;
  double last_yield_ms_ = 0;
  int idle_wait_ms_ = 0;
  std::uint32_t idle_generation_ = 0;
  std::vector<std::uint32_t> rgba_;
  std::string text_;        // one event's code or pasted text, from the page
  std::string shown_text_;  // the screen's text as the page last had it
  WebKeys keys_;
  PasteBuffer paste_;
  std::unique_ptr<ScreenRecording> recording_;
};

}  // namespace frontends
