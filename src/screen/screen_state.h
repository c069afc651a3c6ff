// The one record of display state.
#pragma once

#include <array>
#include <cstdint>

namespace frame {
struct Frame;
}

namespace screen {

struct TextPosition {
  std::uint8_t row = 1;     // from 1
  std::uint8_t column = 1;  // from 1; 41 means the line is full
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

struct Viewport {
  std::int16_t left = 0, right = 0, top = 0, bottom = 0;
  std::int16_t origin_x = 0, origin_y = 0;
  std::int16_t x_extent = 0, y_extent = 0;
};

struct WorldWindow {
  bool active = false;
  bool screen_orientation = false;
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  double x_scale = 1, y_scale = 1;
  double x_unit = 1, y_unit = 1;
  // Set with the scales, which follows every change to the window and the
  // viewport: y's base and scale with the orientation in them, so that
  // row = round((y - y_base) * y_row_scale); and, forgotten then, the pixel
  // column of the last x plotted and whether the viewport holds it, for the
  // next point at that x (the figure plots five at each).
  double y_base = 0, y_row_scale = -1;
  std::uint32_t known_x_bits = 0x7FC00000;  // a NaN: no estimate gives it a column
  std::int16_t known_x = 0;
  bool known_x_inside = false;
};

struct PixelPoint {
  std::int16_t x = 0, y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct WorldPoint {
  float x = 0, y = 0;
};

struct PendingPoint {
  std::uint8_t form = 0;  // 0: nothing pending; 22h: absolute single x and y
  float x = 0, y = 0;
};

struct StartupScreen {
  std::uint8_t screen_mode = 0;
  std::uint8_t colour_text = 1;
  std::uint8_t text_columns = 80, text_rows = 25;
  std::uint8_t active_page = 0, visual_page = 0;
  std::uint8_t cursor_start = 6, cursor_end = 7;
  bool needs_reset = false;
  std::uint8_t equipment_byte = 0;
};

// While line entry edits a line, text output draws control bytes as glyphs.
struct EchoState {
  bool active = false;
  bool escape_next = false;  // after byte 255
};

struct ScreenState {
  std::uint8_t screen_mode = 0;
  std::uint8_t colour_text = 1;
  std::uint16_t pixel_width = 0, pixel_height = 0;
  std::uint8_t text_columns = 80, text_rows = 25;
  std::uint8_t max_colour = 0;
  std::uint8_t foreground_colour = 7;
  std::array<std::uint8_t, 16> palette{};
  std::uint8_t border_colour = 0;
  std::uint8_t active_page = 0, visual_page = 0;
  WorldWindow world_window;
  Viewport viewport;
  PixelPoint last_point;
  WorldPoint last_world_point;
  PendingPoint pending_point;
  TextPosition text_cursor;
  std::uint8_t text_window_top = 1, text_window_bottom = 24;
  bool key_labels_on = false;
  EchoState echo;
  // The cursor mark as drawn, so that hiding it restores the cell exactly.
  struct CursorMark {
    bool shown = false;
    TextPosition at;
    std::uint8_t glyph = 0, colour = 0;
  } cursor_mark;
  // Cursor arguments of the locate statement; the graphics screen shows none.
  bool cursor_visible = false;
  std::uint8_t cursor_start_line = 7, cursor_stop_line = 7;

  StartupScreen startup_screen;
  bool screen_taken = false;
  bool scroll_pending = false;
  bool display_can_show_mode_7 = true;
  // Filled at start by point plotting; run whenever the mode changes.
  void (*mode_change_routine)(ScreenState&, frame::Frame&) = nullptr;
};

}  // namespace screen
