// A stand-in machine for unit tests: in-memory standard handles, a recording
// front end with scripted keys, a synthetic font and a frame around them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "platform/platform.h"

namespace test_support {

// Every glyph distinct and recognisable: row y of glyph b is b ^ (y * 37),
// except the blank (20h) and 00h, which are empty, and the two cursor blocks.
inline platform::Font synthetic_font() {
  platform::Font font;
  for (int b = 0; b < 256; ++b)
    for (int y = 0; y < 8; ++y)
      font.glyphs[static_cast<std::size_t>(b)][static_cast<std::size_t>(y)] =
          static_cast<std::uint8_t>(b ^ (y * 37));
  font.glyphs[0x00].fill(0);
  font.glyphs[0x20].fill(0);
  font.glyphs[0xDB].fill(0xFF);
  font.glyphs[0xDC] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  return font;
}

class ScriptedFrontEnd final : public platform::FrontEnd {
 public:
  std::deque<platform::Keystroke> script;  // delivered one per pump
  bool deliver_all = false;                // or all at once, as typed ahead
  bool keyboard_attached = false;          // a keyboard that may still be typed on
  int bells = 0;
  int presents = 0;
  int pumps = 0;

  void present(const platform::VideoAdapter&) override { ++presents; }
  void pump(platform::Keyboard& keyboard, int) override {
    ++pumps;
    while (!script.empty()) {
      platform::push_keystroke(keyboard, script.front());
      script.pop_front();
      if (!deliver_all) break;
    }
  }
  void bell() override { ++bells; }
  bool has_keyboard() const override { return keyboard_attached || !script.empty(); }
};

inline constexpr frame::ModuleHeader test_header{
    {'b', 'l'}, {'K', 'A', 'L', 'D', 'R', 'E', 'N', ' '},
    0,          0x0102,
    0x0030,     0x005C,
    0x0030,     0x0060,
    0,          0x0200,
    0x1080,     0x0030};

struct TestMachine {
  platform::Font font = synthetic_font();
  platform::MemoryStreams streams;
  ScriptedFrontEnd front_end;
  platform::Pc pc;
  std::array<std::uint8_t, 0x100> data{};
  frame::Frame frame{pc, test_header, data};

  TestMachine() {
    pc.video.font = &font;
    pc.streams = &streams;
    platform::attach_front_end(pc, &front_end);
  }

  // Redirect handles 0 and 1 as the console flags would see them at start.
  void redirect(bool stdin_redirected, bool stdout_redirected) {
    streams.stdin_console = !stdin_redirected;
    streams.stdout_console = !stdout_redirected;
    frame.console.stdin_redirected = stdin_redirected;
    frame.console.stdout_redirected = stdout_redirected;
  }

  void type(std::initializer_list<platform::Keystroke> keys) {
    for (auto k : keys) front_end.script.push_back(k);
  }
  void type_text(std::string_view text) {
    for (char c : text) front_end.script.push_back({static_cast<std::uint8_t>(c), 0});
  }

  std::uint8_t pixel(int x, int y) const {
    return pc.video.pixels[static_cast<std::size_t>(y * platform::surface_width + x)];
  }

  // The character whose synthetic glyph the text cell (1-based) shows, read
  // back from the pixels; 0 when none does.
  int shown(int row, int column) const {
    std::array<std::uint8_t, 8> bits{};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (pixel((column - 1) * 8 + x, (row - 1) * 8 + y) != 0)
          bits[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
    for (int candidate : {0x20, int{bits[0]}, 0xDB, 0xDC})
      if (font.glyphs[static_cast<std::size_t>(candidate)] == bits) return candidate;
    return 0;
  }
};

// Runs f and returns the number it raised through the error trap, or -1.
template <class F>
int trapped_error(frame::Frame& frame, F&& f) {
  frame.error_trap = true;
  try {
    f();
  } catch (const frame::TrappedError& e) {
    frame.error_trap = false;
    return e.number;
  }
  frame.error_trap = false;
  return -1;
}

}  // namespace test_support
