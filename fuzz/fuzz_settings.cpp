// The reading of the settings the program takes from its environment
// (KALDREN_DISPLAY, KALDREN_FONT, KALDREN_SNAPSHOT, KALDREN_RECORD), on arbitrary values: each
// is taken or refused with one line that quotes the value safely. The first
// byte picks the setting, the rest is its value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontends/frontends.h"
#include "frontends/recording_file.h"
#include "platform/platform.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_settings: %s\n", what);
  std::abort();
}

// Text a terminal shows as it is: whole UTF-8 characters, none of them a
// control, and not too much of it. Returns the number of characters.
std::size_t check_shown(std::string_view text, std::size_t most_bytes) {
  if (text.size() > most_bytes) fail("a message longer than the limit");
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) fail("a message that is not UTF-8");
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) fail("a message that is not UTF-8");
      c = (c << 6) | (next & 0x3F);
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x202E) fail("a control in a message");
    i += length;
  }
  return characters;
}

constexpr std::size_t most_message_bytes = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // An environment value ends at its first NUL.
  std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));

  const std::string shown = platform::setting_text(value);
  if (check_shown(shown, 4 * platform::setting_text_limit + 3) > platform::setting_text_limit + 1)
    fail("a value shown longer than the limit");
  bool plain = value.size() <= platform::setting_text_limit;
  for (const char c : value) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain && shown != value) fail("a plain value not shown as it is");

  switch (data[0] % 4) {
    case 0: {
      // The three names that take a display (or look for one) are not tried here.
      if (value == "window" || value == "terminal" || value.empty()) break;
      const auto choice = frontends::choose_front_end(value.c_str());
      if (value == "none") {
        if (!choice.front_end) fail("none refused");
        break;
      }
      if (choice.front_end) fail("an unknown display taken");
      check_shown(choice.error, most_message_bytes);
      if (choice.error.find(shown) == std::string::npos) fail("the display error hides the value");
      break;
    }
    case 1: {
      const auto font = platform::find_platform_font(value.c_str());
      if (font.font.has_value() == !font.error.empty()) fail("font and error disagree");
      if (!font.font) check_shown(font.error, most_message_bytes);
      break;
    }
    case 2:
      if (const auto refused = frontends::check_snapshot_path(value))
        check_shown(frontends::snapshot_failure_line(value, *refused), most_message_bytes);
      break;
    case 3:
      if (const auto refused = frontends::check_recording_path(value))
        check_shown(frontends::recording_failure_line(value, *refused), most_message_bytes);
      else if (value.empty())
        fail("an empty recording path taken");
      break;
  }
  return 0;
}
