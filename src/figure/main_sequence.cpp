/*
 * Runs the whole program once, in a fixed order: screen and world window, prompts, input, figure,
 * closing prompt, wait for a key, end. The statements share the Program's state, and the number
 * entered passes through p.input into v.twist_count, which draw_twist_figure receives. Each
 * console or screen call has its frame.call_site set just before it, so a new call needs its own.
 */
#include "figure/main_sequence.h"

#include <array>

#include "figure/call_sites.h"
#include "figure/twist_figure.h"

namespace figure {

// 0030h and 005Ch agree with the bounds of ProgramVariables asserted in program_variables.h, so
// the two must change together.
const frame::ModuleHeader module_header{{'b', 'l'}, {'K', 'A', 'L', 'D', 'R', 'E', 'N', ' '},
                                        0,          0x0102,
                                        0x0030,     0x005C,
                                        0x0030,     0x0060,
                                        0,          0x0200,
                                        0x1080,     0x0030};

namespace {

// One item, a single; question mark shown; new line after the entry.
constexpr std::array<std::uint8_t, 4> twist_count_items{0x02, 0x00, 0x00, 0x04};

}  // namespace

void main_sequence(Program& p, frame::Frame& frame) {
  auto& s = p.screen;
  auto& v = p.data.variables;
  namespace cs = call_sites;

  frame.call_site = cs::screen_mode;
  screen::set_screen_mode(s, frame, {7});
  frame.call_site = cs::world_window;
  screen::set_world_window(s, frame, -30, 30, 30, -30, 0);
  frame.call_site = cs::first_line;
  console::print_line(s, frame, "Input number of twists in mobius !!");
  frame.call_site = cs::second_line;
  console::print_line(s, frame, "Number must be even!!");
  frame.call_site = cs::third_line;
  console::print_line(s, frame, "Try 1428");
  frame.call_site = cs::input_values;
  console::input_values(s, p.keys, frame, p.input, "", twist_count_items);
  frame.call_site = cs::input_to_single;
  console::input_to_single(p.input, v.twist_count);
  frame.call_site = cs::input_end;
  console::input_end(p.input);
  draw_twist_figure(s, frame, v);
  frame.call_site = cs::locate;
  console::locate_cursor(s, frame, {23, 1});
  frame.call_site = cs::closing_prompt;
  console::print_line(s, frame, "PRESS ANY KEY TO CONTINUE");
  // Polls without a pause and leaves as soon as compare_strings returns nonzero for the polled
  // string.
  for (;;) {
    frame.call_site = cs::poll;
    const console::ByteString key = console::poll_key(p.keys, frame);
    frame.call_site = cs::compare;
    if (console::compare_strings(p.keys, key, "") != 0) break;
  }
  frame.call_site = cs::end;
  frame::end_program(frame);
}

}  // namespace figure
