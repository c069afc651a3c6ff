// The screen's text as characters, for the page's copy that screen readers
// read: text modes keep their characters; in the graphics mode each 8x8 cell
// is read back from its pixels through the font it was drawn with. Needs no
// browser.
#pragma once

#include <string>

#include "platform/platform.h"

namespace frontends {

// One line per character row, in UTF-8, each without its trailing blanks. A
// cell the figure has drawn over, or that no glyph of the font matches, reads
// as a blank; the line editor's cursor over a cell reads as what it covers.
std::string screen_text(const platform::VideoAdapter& video);

}  // namespace frontends
