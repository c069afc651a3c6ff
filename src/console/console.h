// The text console: what the upper folders include. Text on the graphics
// screen and the keyboard or standard input behind the input statement.
//   text_output.h/.cpp      characters, lines, the text cursor, locate
//   key_polling.h/.cpp      the key source: keystrokes classified, polled and waited for
//   line_editor.h/.cpp      editing one entry line from the keys
//   input_statement.h/.cpp  the numeric input statement: prompt, edit, read, redo
//   input_items.h/.cpp      whether an entered line reads as the listed items
//   number_reader.h/.cpp    the text of one number to its bits
#pragma once

#include "console/input_statement.h"
#include "console/key_polling.h"
#include "console/line_editor.h"
#include "console/number_reader.h"
#include "console/text_output.h"
