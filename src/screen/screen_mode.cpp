/*
 * Moves the display into mode 7 and changes its colours, keeping ScreenState and the video adapter
 * in step. The display found at start is taken over first, while screen_taken is still false.
 * Arguments are then checked, and a bad one raises illegal function call. A mode change copies the
 * descriptor into the state before it draws the bottom row and runs the mode-change routine,
 * because both work from the new sizes.
 */
#include "screen/screen_mode.h"

#include "screen/mode_descriptor.h"

namespace screen {

namespace {

[[noreturn]] void illegal(frame::Frame& frame) {
  frame::raise_runtime_error(frame, frame::err_illegal_function_call);
}

void apply_descriptor(ScreenState& state, const ModeDescriptor& mode) {
  state.screen_mode = mode.screen_mode;
  state.pixel_width = mode.pixel_width;
  state.pixel_height = mode.pixel_height;
  state.text_columns = mode.text_columns;
  state.text_rows = mode.text_rows;
  state.max_colour = mode.max_colour;
  state.foreground_colour = mode.default_foreground;
}

}  // namespace

void take_screen(ScreenState& state, frame::Frame& frame) {
  if (state.screen_taken) return;
  state.screen_taken = true;
  auto& video = frame.pc.video;
  if (state.startup_screen.needs_reset) {
    // An 80-column colour display gives BIOS mode 2 + 1 = 3, a 40-column one without colour gives
    // 0. The page is put back after the mode is set.
    platform::set_video_mode(video, bios_text_mode(state.startup_screen),
                             state.startup_screen.text_rows);
    video.page = state.startup_screen.active_page;
  }
  if (state.scroll_pending) {
    // Cleared here so that the scroll happens once. On 25 rows the last row passed is 23, one
    // short of the bottom row as refresh_bottom_row counts it.
    state.scroll_pending = false;
    platform::scroll_text_rows_up(video, 0, state.text_rows - 2, 0x07);
  }
  platform::load_palette(video, platform::default_palette, video.border);
}

void set_screen_mode(ScreenState& state, frame::Frame& frame, Arguments arguments) {
  take_screen(state, frame);
  if (arguments.size() == 0 || arguments.size() > 4) illegal(frame);
  const Argument* arg = arguments.begin();
  const auto mode = take_argument(frame, arg[0]);
  // The mode cannot be left out, unlike the arguments after it.
  if (!mode) illegal(frame);
  std::optional<std::uint8_t> colour_switch, active_page, visual_page;
  if (arguments.size() > 1) colour_switch = take_argument(frame, arg[1]);
  if (arguments.size() > 2) active_page = take_argument(frame, arg[2]);
  if (arguments.size() > 3) visual_page = take_argument(frame, arg[3]);

  // Asking for what is already shown keeps the picture and palette. A page left out counts as the
  // current one, so a bare 7 in mode 7 returns here.
  if (*mode == state.screen_mode && active_page.value_or(state.active_page) == state.active_page &&
      visual_page.value_or(state.visual_page) == state.visual_page)
    return;
  if (*mode != mode_7.screen_mode) illegal(frame);
  // Mode 7 has a single page.
  if (active_page.value_or(0) != 0 || visual_page.value_or(0) != 0) illegal(frame);

  auto& video = frame.pc.video;
  video.cursor_hidden = true;
  // Tested before the descriptor is applied, so a refusal leaves the recorded mode and sizes as
  // they were.
  if (!state.display_can_show_mode_7) illegal(frame);

  apply_descriptor(state, mode_7);
  state.text_window_top = 1;
  // Rows 1 to 24 hold text; row 25 stays outside the window for the key labels.
  state.text_window_bottom = static_cast<std::uint8_t>(mode_7.text_rows - 1);
  platform::set_video_mode(video, mode_7.bios_mode);
  state.text_cursor = {state.text_window_top, 1};
  // A mark drawn on the earlier screen must not be restored onto this one.
  state.cursor_mark.shown = false;
  refresh_bottom_row(state, frame);
  if (state.mode_change_routine != nullptr) state.mode_change_routine(state, frame);
  state.palette = mode_7.default_palette;
  state.border_colour = 0;
  platform::load_palette(video, state.palette, state.border_colour);
  state.active_page = 0;
  state.visual_page = 0;
  video.page = 0;
}

namespace {

[[gnu::noinline]] void set_colour_in_full(ScreenState& state, frame::Frame& frame,
                                          Arguments arguments) {
  take_screen(state, frame);
  const Argument* arg = arguments.begin();
  std::optional<std::uint8_t> foreground;
  if (arguments.size() > 0) {
    foreground = take_argument(frame, arg[0]);
    // Checked now but stored only after the background passes, so a bad background leaves the
    // foreground unchanged.
    if (foreground && *foreground > state.max_colour) illegal(frame);
  }
  if (arguments.size() > 1) {
    if (const auto background = take_argument(frame, arg[1])) {
      if (*background > 15) illegal(frame);
      // Bit 3 is copied into bit 4: background 9 becomes 9 + 16 = 25, while 7 stays 7.
      const auto value = static_cast<std::uint8_t>(*background | ((*background & 0x08) << 1));
      state.palette[0] = value;
      platform::set_palette_entry(frame.pc.video, 0, value);
    }
  }
  if (foreground) state.foreground_colour = *foreground;
  // Raised last, when the colours given have already taken effect.
  if (arguments.size() > 2) illegal(frame);
}

}  // namespace

void set_colour(ScreenState& state, frame::Frame& frame, Arguments arguments) {
  // A foreground alone and in range on a taken screen, as at every point of the
  // figure, needs none of the rest.
  if (arguments.size() == 1 && state.screen_taken) {
    const Argument& foreground = *arguments.begin();
    // An omitted, negative or too large value falls through to the full version, which deals with
    // it.
    if (foreground && *foreground >= 0 && *foreground <= state.max_colour) {
      state.foreground_colour = static_cast<std::uint8_t>(*foreground);
      return;
    }
  }
  set_colour_in_full(state, frame, arguments);
}

void refresh_bottom_row(ScreenState& state, frame::Frame& frame) {
  if (!in_graphics_mode(state)) return;
  auto& video = frame.pc.video;
  const int row = state.text_rows - 1;
  for (int column = 0; column < state.text_columns; ++column) {
    std::uint8_t character = ' ';
    // A label starts every eighth column: 40 columns give 1 to 5 at columns 0, 8, 16, 24 and 32.
    // The limit of 9 keeps the label a single digit, so column 72 of an 80-column row stays blank.
    if (state.key_labels_on && column % 8 == 0 && column / 8 < 9)
      character = static_cast<std::uint8_t>('1' + column / 8);
    platform::draw_glyph(video, row, column, character, state.foreground_colour, false);
  }
}

}  // namespace screen
