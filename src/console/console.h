// The text console: what the upper folders include.
#pragma once

#include "console/input_statement.h"
#include "console/key_polling.h"
#include "console/line_editor.h"
#include "console/number_reader.h"
#include "console/text_output.h"
