/*
 * Records the display as the program finds it and puts it back afterwards. capture_display must
 * run first: it fills startup_screen and derives the working screen state from it. restore_display
 * compares the current state with that record, sets the mode again only if something differs, and
 * then restores palette, page and cursor in any case. It does nothing unless screen_taken is set.
 */
#include "screen/mode_descriptor.h"
#include "screen/screen_mode.h"

namespace screen {

namespace {

bool rows_provided(std::uint8_t rows, const platform::DisplayIdentification& id) {
  return rows == 25 || (rows == 43 && id.ega_or_vga) || (rows == 50 && id.vga);
}

// These are the four fields restore_display compares, so after this call they no longer ask for a
// reset.
void take_found_mode(ScreenState& state, const StartupScreen& found) {
  state.screen_mode = found.screen_mode;
  state.colour_text = found.colour_text;
  state.text_columns = found.text_columns;
  state.text_rows = found.text_rows;
}

}  // namespace

void capture_display(ScreenState& state, frame::Frame& frame) {
  const auto& video = frame.pc.video;
  const auto& id = video.identification;
  state.display_can_show_mode_7 = id.ega_or_vga && id.colour_display;

  StartupScreen found;
  found.equipment_byte = video.equipment_byte;
  found.text_columns = video.columns;
  found.text_rows = video.rows;
  found.active_page = found.visual_page = video.page;
  const std::uint8_t bios = video.bios_mode;
  const auto graphics_mode = graphics_screen_mode(bios);
  const bool graphics = graphics_mode.has_value();
  found.screen_mode = graphics_mode.value_or(0);
  if (is_bios_text_mode(bios)) {
    // The low bit of the mode number tells colour: mode 3 gives true, mode 2 false.
    found.colour_text = bios & 1;
  } else if (!graphics) {
    // Neither a text mode nor a known graphics mode: screen_mode stays 0 and the found screen is
    // marked as unusable as it is.
    found.needs_reset = true;
  }
  if (!graphics && ((found.text_columns != 40 && found.text_columns != 80) ||
                    !rows_provided(found.text_rows, id)))
    found.needs_reset = true;
  // A hidden cursor, or one whose start lies below its end, gives no shape to restore, so a single
  // scan line stands in: 12 in 25-row mode 7, otherwise 7.
  if (video.cursor_hidden || video.cursor_start > video.cursor_end) {
    const bool mono_25 = bios == 7 && found.text_rows == 25;
    found.cursor_start = found.cursor_end = mono_25 ? 12 : 7;
  } else {
    found.cursor_start = video.cursor_start;
    found.cursor_end = video.cursor_end;
  }
  state.startup_screen = found;

  take_found_mode(state, found);
  state.active_page = found.active_page;
  state.visual_page = found.visual_page;
  if (graphics && found.screen_mode == mode_7.screen_mode) {
    state.pixel_width = mode_7.pixel_width;
    state.pixel_height = mode_7.pixel_height;
    state.max_colour = mode_7.max_colour;
    state.foreground_colour = mode_7.default_foreground;
  } else {
    state.pixel_width = state.pixel_height = 0;
    state.max_colour = 31;
  }
  state.palette = platform::default_palette;
  state.text_window_top = 1;
  // The bottom row stays outside the window: 25 rows give a window of 1 to 24.
  state.text_window_bottom = static_cast<std::uint8_t>(found.text_rows - 1);

  if (found.needs_reset || graphics) {
    state.text_cursor = {1, 1};
  } else {
    // The adapter counts from 0, the screen state from 1.
    state.text_cursor = {static_cast<std::uint8_t>(video.cursor.row + 1),
                         static_cast<std::uint8_t>(video.cursor.column + 1)};
  }
  // A cursor on the bottom row moves up into the window, and scroll_pending records it: with 25
  // rows, adapter row 24 becomes 25, then 24.
  if (state.text_cursor.row >= state.text_rows) {
    state.text_cursor.row = static_cast<std::uint8_t>(state.text_rows - 1);
    state.scroll_pending = true;
  }
}

void restore_display(ScreenState& state, frame::Frame& frame) {
  if (!state.screen_taken) return;
  auto& video = frame.pc.video;
  const StartupScreen& found = state.startup_screen;
  bool reset = false;
  // Without a VGA, a changed equipment byte forces a mode set even if mode and size still match.
  if (!video.identification.vga && video.equipment_byte != found.equipment_byte) {
    video.equipment_byte = found.equipment_byte;
    reset = true;
  }
  reset = reset || state.screen_mode != found.screen_mode ||
          state.colour_text != found.colour_text || state.text_columns != found.text_columns ||
          state.text_rows != found.text_rows;
  if (reset) {
    if (const auto bios = graphics_bios_mode(found.screen_mode)) {
      platform::set_video_mode(video, *bios);
    } else {
      platform::set_video_mode(video, bios_text_mode(found), found.text_rows);
    }
    take_found_mode(state, found);
    state.pixel_width = state.pixel_height = 0;
    state.text_cursor = {1, 1};
  }
  state.palette = platform::default_palette;
  // Must follow the mode set, which loads the default palette into the adapter itself; without a
  // reset, this call is what undoes palette changes.
  platform::load_palette(video, state.palette, 0);
  video.page = found.active_page;
  state.active_page = state.visual_page = found.active_page;
  if (state.key_labels_on) {
    // Cleared first, so that the refresh runs with the labels off.
    state.key_labels_on = false;
    refresh_bottom_row(state, frame);
  }
  // Comes after the mode set, which moves the adapter's cursor to 0, 0.
  platform::set_cursor_position(video, {static_cast<std::uint8_t>(state.text_cursor.row - 1),
                                        static_cast<std::uint8_t>(state.text_cursor.column - 1)});
  // A text cursor that was hidden at the start comes back visible, in the shape capture_display
  // chose.
  if (!platform::in_graphics_mode(video)) {
    video.cursor_start = found.cursor_start;
    video.cursor_end = found.cursor_end;
    video.cursor_hidden = false;
  }
}

}  // namespace screen
