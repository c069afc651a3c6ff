#include "frontends/web/front_end.h"

#include <emscripten.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "frontends/true_colour_screen.h"
#include "frontends/web/screen_text.h"

namespace frontends {

namespace {

// Long computations still let the page paint and take its events this often.
constexpr double busy_yield_interval_ms = 50;
// A program that keeps polling while nothing happens (no key, no change on
// the screen) is given longer waits, up to this: a key still wakes it at once,
// and the page then costs next to nothing while it waits.
constexpr int longest_idle_wait_ms = 250;
constexpr int event_text_capacity = 4096;

enum EventKind { no_event = 0, key_down = 1, key_up = 2, paste = 3, record = 4 };
enum EventFlag {
  flag_shift = 1,
  flag_ctrl = 2,
  flag_alt = 4,
  flag_alt_graph = 8,
  flag_num_lock = 16,
};
constexpr int record_on = 1;  // a record event's flags: start, else stop

// clang-format off
EM_JS(void, page_show, (const void* rgba, int width, int height, int border), {
  Module.kaldrenPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, border);
});

// The screen's text rows, for the page's copy that screen readers read.
EM_JS(void, page_text, (const char* text), { Module.kaldrenPage.text(UTF8ToString(text)); });

// Characters of a paste that no key types: how many, and the first few.
EM_JS(void, page_dropped, (int count, const char* first), {
  Module.kaldrenPage.dropped(count, UTF8ToString(first));
});

EM_JS(void, page_bell, (), { Module.kaldrenPage.bell(); });

// The recording's GIF, copied out; length -1: it could not be encoded.
EM_JS(void, page_recorded, (const std::uint8_t* bytes, int length), {
  Module.kaldrenPage.recorded(length < 0 ? null : HEAPU8.slice(bytes, bytes + length));
});

// The next event the page has queued: its kind, its code or text in text
// (capacity bytes), the character and the flags in fields.
EM_JS(int, page_next_event, (char* text, int capacity, int* fields), {
  const event = Module.kaldrenPage.nextEvent(capacity);
  if (!event) return 0;
  stringToUTF8(event.text, text, capacity);
  HEAP32[fields >> 2] = event.character;
  HEAP32[(fields >> 2) + 1] = event.flags;
  return event.kind;
});

// Until the page's next event, or wait_ms (0: just let the page run).
EM_JS(void, page_wait, (int wait_ms), {
  Asyncify.handleSleep(function(wakeUp) { Module.kaldrenPage.wait(wait_ms, wakeUp); });
});
// clang-format on

// The first few dropped characters are named; the rest only counted.
constexpr int dropped_named = 8;

// Says which characters of text no key types, so that the page can tell the user.
void report_dropped(std::string_view text) {
  int count = 0;
  std::string first;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (types_as_key(next_utf8_character(text, at))) continue;
    if (count++ < dropped_named) first.append(text.substr(start, at - start));
  }
  if (count > 0) page_dropped(count, first.c_str());
}

}  // namespace

void WebFrontEnd::present(const platform::VideoAdapter& video) {
  if (final_) return;
  video_ = &video;
  look();
}

void WebFrontEnd::show_final(const platform::VideoAdapter& video) {
  if (recording_) hand_over_recording(video);
  video_ = &video;
  shown_ = false;
  show_if_changed();
  final_ = true;
}

void WebFrontEnd::show_if_changed() {
  if (final_ || video_ == nullptr) return;
  if (shown_ && video_->generation == shown_generation_) return;
  const PictureSize size = true_colour_size(*video_);
  rgba_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  render_true_colour(*video_, rgba_.data(), size.width);
  // 0xAARRGGBB to the canvas's bytes R, G, B, A.
  for (auto& p : rgba_) p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  const platform::Rgb border = platform::rgbi_colour(video_->border);
  page_show(rgba_.data(), size.width, size.height, border.r << 16 | border.g << 8 | border.b);
  std::string text = screen_text(*video_);
  if (text != shown_text_) {
    shown_text_ = std::move(text);
    page_text(shown_text_.c_str());
  }
  shown_ = true;
  shown_generation_ = video_->generation;
}

void WebFrontEnd::take_events(platform::Keyboard& keyboard) {
  text_.resize(event_text_capacity);
  int fields[2] = {0, 0};
  // Events after a paste wait in the page until it is typed, so that keys
  // come in the order they were given (an on-screen keyboard's text, then
  // its Backspace).
  while (paste_.empty()) {
    const int kind = page_next_event(text_.data(), event_text_capacity, fields);
    if (kind == no_event) break;
    const std::string_view text(text_.c_str());
    const int flags = fields[1];
    if (kind == key_down) {
      keys_.key_down({text, static_cast<char32_t>(fields[0]), (flags & flag_shift) != 0,
                      (flags & flag_ctrl) != 0, (flags & flag_alt) != 0,
                      (flags & flag_alt_graph) != 0, (flags & flag_num_lock) != 0},
                     keyboard);
    } else if (kind == key_up) {
      keys_.key_up(text, (flags & flag_alt) != 0, keyboard);
    } else if (kind == paste) {
      report_dropped(text);
      paste_.add(text);
    } else if (kind == record) {
      set_recording((flags & record_on) != 0);
    }
  }
}

void WebFrontEnd::yield_to_page(int wait_ms, platform::Keyboard& keyboard) {
  show_if_changed();
  page_wait(wait_ms);
  last_yield_ms_ = emscripten_get_now();
  take_events(keyboard);
}

int WebFrontEnd::idle_wait(int wait_ms, const platform::Keyboard& keyboard) {
  const std::uint32_t generation = video_ != nullptr ? video_->generation : 0;
  const bool still = keyboard.queue.empty() && paste_.empty() && generation == idle_generation_;
  idle_generation_ = generation;
  idle_wait_ms_ =
      still && idle_wait_ms_ > 0 ? std::min(idle_wait_ms_ * 2, longest_idle_wait_ms) : wait_ms;
  return std::max(idle_wait_ms_, wait_ms);
}

void WebFrontEnd::pump(platform::Keyboard& keyboard, int wait_ms) {
  look();
  const auto queued = keyboard.queue.size();
  take_events(keyboard);
  if (!paste_.empty()) paste_.feed(keyboard);
  if (wait_ms > 0 && keyboard.queue.empty()) {
    yield_to_page(idle_wait(wait_ms, keyboard), keyboard);
    if (!keyboard.queue.empty()) idle_wait_ms_ = 0;
  } else if (emscripten_get_now() - last_yield_ms_ >= busy_yield_interval_ms) {
    yield_to_page(0, keyboard);
  }
  if (!paste_.empty()) paste_.feed(keyboard);
  // A key came: the recording shows the screen it came to, and what became of it.
  if (keyboard.queue.size() > queued) look(ScreenRecording::Moment::input);
}

void WebFrontEnd::set_recording(bool on) {
  if (video_ == nullptr || on == (recording_ != nullptr)) return;
  if (!on) {
    hand_over_recording(*video_);
    return;
  }
  recording_ = std::make_unique<ScreenRecording>();
  look();
}

void WebFrontEnd::hand_over_recording(const platform::VideoAdapter& video) {
  const auto bytes = recording_->finish(video, ScreenRecording::Clock::now());
  recording_.reset();
  if (bytes)
    page_recorded(bytes->data(), static_cast<int>(bytes->size()));
  else
    page_recorded(nullptr, -1);
}

void WebFrontEnd::look(ScreenRecording::Moment moment) {
  if (recording_ && video_ != nullptr)
    recording_->look(*video_, ScreenRecording::Clock::now(), moment);
}

void WebFrontEnd::bell() {
  page_bell();
}

}  // namespace frontends
