// What the terminal can show: found by asking it (its answers), with TERM,
// its terminfo entry and the locale as the fallback, and KALDREN_GRAPHICS
// as the override for terminals that answer wrongly.
#pragma once

#include <optional>
#include <string>

#include "frontends/picture_fit.h"
#include "frontends/terminal/answers.h"

namespace frontends {

enum class PictureKind { symbols, sixel, kitty };
enum class ColourDepth { none, ansi_8, ansi_16, indexed_256, direct };

struct TerminalCapabilities {
  PictureKind picture = PictureKind::symbols;
  ColourDepth colours = ColourDepth::indexed_256;
  bool utf8 = true;  // else only ASCII is sent
  // The font has the quadrant and eighth blocks, not only the halves that
  // code page 437 has (as the Linux console's font does).
  bool fine_blocks = true;
  bool alternate_screen = true;
  // A sixel terminal's largest image in pixels, 0 where it does not say.
  int largest_width = 0;
  int largest_height = 0;
};

// What the terminfo entry for TERM says; known is false without an entry.
struct TerminfoEntry {
  bool known = false;
  int colours = 0;
  bool alternate_screen = false;
};
TerminfoEntry read_terminfo(const char* term);

// KALDREN_GRAPHICS: nullopt when unset; false with a one-line message in
// error when it names no kind of picture.
bool graphics_setting(const char* const* environment, std::optional<PictureKind>& kind,
                      std::string& error);

// KALDREN_SCALE for the graphics images: false with its one-line message in
// error when it is neither fill nor integer.
bool scale_setting(const char* const* environment, Scale& scale, std::string& error);

// Inside tmux or screen the picture is made of characters, and nobody is asked.
bool multiplexed(const char* const* environment);

// The choice: the override, else what the answers show (null: nobody was
// asked), else TERM; colours, UTF-8 and the alternate screen from the
// environment and the terminfo entry.
TerminalCapabilities choose_capabilities(const char* const* environment,
                                         const TerminalAnswers* answers,
                                         const TerminfoEntry& terminfo,
                                         std::optional<PictureKind> override);

// A name for the report of what was chosen ("sixel", "kitty", "symbols").
const char* picture_kind_name(PictureKind kind);

}  // namespace frontends
