/*
 * Turns BIOS keystrokes, or the bytes of redirected standard input, into key events and short byte
 * strings. key_waiting takes one keystroke off the queue, classifies it and parks it in
 * look_ahead; wait_key and poll_key pick it up there and clear the slot. With redirected input
 * both read bytes directly and leave look_ahead alone. A string from poll_key that holds a key
 * occupies one of a fixed set of temporaries and keeps it until compare_strings gives it back.
 */
#include "console/key_polling.h"

#include <algorithm>
#include <cstring>

namespace console {

namespace {

bool delivered_scan_code(std::uint8_t s) {
  return s == 0x03 || s == 0x0F || (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) ||
         (s >= 0x2C && s <= 0x32) || (s >= 0x3B && s <= 0x44) || (s >= 0x47 && s <= 0x49) ||
         s == 0x4B || s == 0x4D || (s >= 0x4F && s <= 0x53) || (s >= 0x54 && s <= 0x8C);
}

// Slots are claimed by poll_key and freed by compare_strings; with 20 strings polled and none
// compared, the next one raises the error.
ByteString make_temporary(KeySource& keys, frame::Frame& frame, std::uint8_t length,
                          std::uint8_t first, std::uint8_t second) {
  const auto free_slot =
      std::find(keys.temporaries_in_use.begin(), keys.temporaries_in_use.end(), false);
  if (free_slot == keys.temporaries_in_use.end())
    frame::raise_runtime_error(frame, frame::err_string_formula_too_complex);
  *free_slot = true;
  ByteString s;
  s.length = length;
  s.bytes = {first, second};
  s.temporary = static_cast<std::int8_t>(free_slot - keys.temporaries_in_use.begin());
  return s;
}

// The shared empty string has temporary -1 and owns no slot, so releasing it does nothing.
void release(KeySource& keys, const ByteString& s) {
  if (s.temporary >= 0) keys.temporaries_in_use[static_cast<std::size_t>(s.temporary)] = false;
}

int compare_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Closing the window ends the run the normal way, wherever it waits.
void end_if_host_quit(frame::Frame& frame) {
  if (frame.pc.keyboard.host_quit) frame::end_program(frame);
}

}  // namespace

void check_keyboard(KeySource& keys, const platform::Pc& pc) {
  const std::uint8_t model = pc.keyboard.model_byte;
  keys.enhanced_keyboard = model != 0xFF && model != 0xFD && (pc.keyboard.data_byte & 0x10) != 0;
}

std::optional<KeyEvent> classify_keystroke(platform::Keystroke k, bool enhanced_keyboard) {
  if (k.character == 0 && k.scan == 0) return KeyEvent{KeyEvent::Kind::break_key, 0};
  // On an enhanced keyboard 0xE0 or 0xF0 in the character byte marks an extended key; without one
  // the same codes are ordinary characters.
  if (k.character == 0 || (enhanced_keyboard && (k.character == 0xE0 || k.character == 0xF0))) {
    if (!delivered_scan_code(k.scan)) return std::nullopt;
    return KeyEvent{KeyEvent::Kind::extended, k.scan};
  }
  if (k.character == 0xFD) return std::nullopt;
  return KeyEvent{KeyEvent::Kind::character, k.character};
}

bool key_waiting(KeySource& keys, frame::Frame& frame) {
  if (keys.look_ahead) return true;
  auto& keyboard = frame.pc.keyboard;
  const bool waiting = platform::keystroke_waiting(keyboard);
  end_if_host_quit(frame);
  if (!waiting) return false;
  platform::Keystroke k;
  platform::take_keystroke(keyboard, k);
  // The keystroke is already off the queue here, so a discarded one is gone and the answer is
  // false even if more keys are queued. wait_key then asks again, while poll_key returns the empty
  // string.
  keys.look_ahead = classify_keystroke(k, keys.enhanced_keyboard);
  return keys.look_ahead.has_value();
}

std::optional<KeyEvent> wait_key(KeySource& keys, frame::Frame& frame) {
  if (frame.console.stdin_redirected) {
    const auto byte = platform::read_standard_input(frame.pc);
    if (!byte) return std::nullopt;
    return KeyEvent{KeyEvent::Kind::character, *byte};
  }
  for (;;) {
    if (key_waiting(keys, frame)) break;
    // A keyboard that can deliver nothing more ends the wait as the end of input would.
    if (!platform::keystroke_can_arrive(frame.pc.keyboard)) return std::nullopt;
  }
  const KeyEvent event = *keys.look_ahead;
  keys.look_ahead.reset();
  return event;
}

ByteString poll_key(KeySource& keys, frame::Frame& frame) {
  if (frame.console.stdin_redirected) {
    const auto byte = platform::read_standard_input(frame.pc);
    if (!byte) frame::end_program(frame);
    return make_temporary(keys, frame, 1, *byte, 0);
  }
  for (;;) {
    if (!key_waiting(keys, frame)) {
      // No key can ever come: end as exhausted input does.
      if (!platform::keystroke_can_arrive(frame.pc.keyboard)) frame::end_program(frame);
      return empty_string;
    }
    const KeyEvent event = *keys.look_ahead;
    keys.look_ahead.reset();
    switch (event.kind) {
      case KeyEvent::Kind::character:
        return make_temporary(keys, frame, 1, event.code, 0);
      case KeyEvent::Kind::extended:
        // A zero first byte marks an extended key: scan code 0x47 comes back as the two bytes 00
        // 47.
        return make_temporary(keys, frame, 2, 0, event.code);
      case KeyEvent::Kind::break_key:
        // A break key yields no string here; it is dropped and the next key is looked at.
        continue;
    }
  }
}

int compare_strings(KeySource& keys, const ByteString& a, const ByteString& b) {
  const int result = compare_bytes(a.view(), b.view());
  release(keys, a);
  release(keys, b);
  return result;
}

int compare_strings(KeySource& keys, const ByteString& a, std::string_view b) {
  const int result = compare_bytes(a.view(), b);
  release(keys, a);
  return result;
}

}  // namespace console
