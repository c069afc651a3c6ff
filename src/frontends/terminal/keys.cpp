#include "frontends/terminal/keys.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "frontends/pc_keyboard_map.h"

namespace frontends {

namespace {

using platform::Keystroke;

struct UsKey {
  HostKey key;
  bool shifted;
};

// The key of a US keyboard that types c, for Ctrl and Alt combinations,
// which terminals report as the character the key would type.
std::optional<UsKey> us_key(char32_t c) {
  if (c >= 'a' && c <= 'z')
    return UsKey{static_cast<HostKey>(static_cast<int>(HostKey::a) + (c - 'a')), false};
  if (c >= 'A' && c <= 'Z')
    return UsKey{static_cast<HostKey>(static_cast<int>(HostKey::a) + (c - 'A')), true};
  if (c >= '1' && c <= '9')
    return UsKey{static_cast<HostKey>(static_cast<int>(HostKey::digit_1) + (c - '1')), false};
  static constexpr std::string_view plain = "0-=[]\\;'`,./ ";
  static constexpr std::string_view shifted = ")_+{}|:\"~<>?";
  static constexpr HostKey plain_keys[] = {
      HostKey::digit_0,       HostKey::minus,     HostKey::equals,    HostKey::left_bracket,
      HostKey::right_bracket, HostKey::backslash, HostKey::semicolon, HostKey::apostrophe,
      HostKey::grave,         HostKey::comma,     HostKey::period,    HostKey::slash,
      HostKey::space};
  static constexpr HostKey shifted_keys[] = {
      HostKey::digit_0,       HostKey::minus,     HostKey::equals,    HostKey::left_bracket,
      HostKey::right_bracket, HostKey::backslash, HostKey::semicolon, HostKey::apostrophe,
      HostKey::grave,         HostKey::comma,     HostKey::period,    HostKey::slash};
  static constexpr std::string_view shifted_digits = "!@#$%^&*(";
  if (c > 0x7F) return std::nullopt;
  const char ch = static_cast<char>(c);
  if (const auto i = plain.find(ch); i != std::string_view::npos)
    return UsKey{plain_keys[i], false};
  if (const auto i = shifted.find(ch); i != std::string_view::npos)
    return UsKey{shifted_keys[i], true};
  if (const auto i = shifted_digits.find(ch); i != std::string_view::npos)
    return UsKey{static_cast<HostKey>(static_cast<int>(HostKey::digit_1) + static_cast<int>(i)),
                 true};
  return std::nullopt;
}

HostModifiers modifiers_of(const TermKeyKey& key) {
  return {(key.modifiers & TERMKEY_KEYMOD_SHIFT) != 0, (key.modifiers & TERMKEY_KEYMOD_CTRL) != 0,
          (key.modifiers & TERMKEY_KEYMOD_ALT) != 0};
}

std::optional<Keystroke> map_character(long codepoint, HostModifiers mods) {
  if (codepoint < 0 || codepoint > 0x10FFFF) return std::nullopt;
  const auto c = static_cast<char32_t>(codepoint);
  // The character already carries Shift; Ctrl and Alt it cannot carry.
  if (mods.ctrl || mods.alt) {
    if (const auto us = us_key(c)) {
      mods.shift = mods.shift || us->shifted;
      return map_key_press({us->key, mods, false});
    }
  }
  return map_text_character(c);
}

std::optional<Keystroke> press(HostKey key, HostModifiers mods, bool num_lock = false) {
  return map_key_press({key, mods, num_lock});
}

struct SymbolKey {
  TermKeySym sym;
  HostKey key;
  bool num_lock = false;
};

// One line per key. Most terminals send DEL for Backspace; some send Find
// and Select for Home and End; Begin is the keypad's 5 without NumLock.
constexpr SymbolKey symbol_keys[] = {
    {TERMKEY_SYM_BACKSPACE, HostKey::backspace},
    {TERMKEY_SYM_DEL, HostKey::backspace},
    {TERMKEY_SYM_TAB, HostKey::tab},
    {TERMKEY_SYM_ENTER, HostKey::enter},
    {TERMKEY_SYM_ESCAPE, HostKey::escape},
    {TERMKEY_SYM_UP, HostKey::up},
    {TERMKEY_SYM_DOWN, HostKey::down},
    {TERMKEY_SYM_LEFT, HostKey::left},
    {TERMKEY_SYM_RIGHT, HostKey::right},
    {TERMKEY_SYM_INSERT, HostKey::insert},
    {TERMKEY_SYM_DELETE, HostKey::del},
    {TERMKEY_SYM_PAGEUP, HostKey::page_up},
    {TERMKEY_SYM_PAGEDOWN, HostKey::page_down},
    {TERMKEY_SYM_HOME, HostKey::home},
    {TERMKEY_SYM_FIND, HostKey::home},
    {TERMKEY_SYM_END, HostKey::end},
    {TERMKEY_SYM_SELECT, HostKey::end},
    {TERMKEY_SYM_BEGIN, HostKey::kp_5},
    {TERMKEY_SYM_KPENTER, HostKey::kp_enter},
    {TERMKEY_SYM_KPPLUS, HostKey::kp_plus},
    {TERMKEY_SYM_KPMINUS, HostKey::kp_minus},
    {TERMKEY_SYM_KPMULT, HostKey::kp_multiply},
    {TERMKEY_SYM_KPDIV, HostKey::kp_divide},
    {TERMKEY_SYM_KPCOMMA, HostKey::kp_decimal, true},
    {TERMKEY_SYM_KPPERIOD, HostKey::kp_decimal, true},
    // A keypad digit from the terminal means NumLock was on.
    {TERMKEY_SYM_KP0, HostKey::kp_0, true},
    {TERMKEY_SYM_KP1, HostKey::kp_1, true},
    {TERMKEY_SYM_KP2, HostKey::kp_2, true},
    {TERMKEY_SYM_KP3, HostKey::kp_3, true},
    {TERMKEY_SYM_KP4, HostKey::kp_4, true},
    {TERMKEY_SYM_KP5, HostKey::kp_5, true},
    {TERMKEY_SYM_KP6, HostKey::kp_6, true},
    {TERMKEY_SYM_KP7, HostKey::kp_7, true},
    {TERMKEY_SYM_KP8, HostKey::kp_8, true},
    {TERMKEY_SYM_KP9, HostKey::kp_9, true},
};

std::optional<Keystroke> map_symbol(TermKeySym sym, HostModifiers mods) {
  // The keys that type a character go the character's way.
  if (sym == TERMKEY_SYM_SPACE) return map_character(' ', mods);
  if (sym == TERMKEY_SYM_KPEQUALS) return map_character('=', mods);
  for (const SymbolKey& k : symbol_keys)
    if (k.sym == sym) return press(k.key, mods, k.num_lock);
  return std::nullopt;
}

std::optional<Keystroke> map_function(int number, HostModifiers mods) {
  if (number < 1 || number > 63) return std::nullopt;
  // Terminfo names xterm's modified function keys F13 and up: twelve each for
  // Shift, Ctrl, Ctrl+Shift, Alt and Alt+Shift.
  const int group = (number - 1) / 12;
  const int index = (number - 1) % 12;
  if (group == 1 || group == 3 || group == 5) mods.shift = true;
  if (group == 2 || group == 3) mods.ctrl = true;
  if (group == 4 || group == 5) mods.alt = true;
  return press(static_cast<HostKey>(static_cast<int>(HostKey::f1) + index), mods);
}

}  // namespace

std::optional<platform::Keystroke> map_terminal_key(const TermKeyKey& key) {
  const HostModifiers mods = modifiers_of(key);
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return map_character(key.code.codepoint, mods);
    case TERMKEY_TYPE_KEYSYM: {
      // Read as a number first: on input it does not expect, libtermkey can
      // hand back a symbol that is none of its own.
      std::underlying_type_t<TermKeySym> sym;
      std::memcpy(&sym, &key.code.sym, sizeof sym);
      if (sym < TERMKEY_SYM_UNKNOWN || sym >= TERMKEY_N_SYMS) return std::nullopt;
      return map_symbol(static_cast<TermKeySym>(sym), mods);
    }
    case TERMKEY_TYPE_FUNCTION:
      return map_function(key.code.number, mods);
    default:
      return std::nullopt;
  }
}

namespace {

TermKey* new_termkey(const char* term, bool utf8) {
  const int flags = utf8 ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW;
  TermKey* termkey = termkey_new_abstract(term != nullptr ? term : "", flags);
  // Without terminfo for this terminal, the common ANSI sequences still decode.
  if (termkey == nullptr) termkey = termkey_new_abstract("ansi", flags);
  // Room for the longest piece the answer filter lets through.
  if (termkey != nullptr) termkey_set_buffer_size(termkey, 1024);
  return termkey;
}

}  // namespace

TerminalKeyDecoder::TerminalKeyDecoder(const char* term, bool utf8)
    : termkey_(new_termkey(term, utf8)),
      answers_(std::chrono::milliseconds(termkey_ != nullptr ? termkey_get_waittime(termkey_) : 50),
               utf8) {}

TerminalKeyDecoder::~TerminalKeyDecoder() {
  if (termkey_ != nullptr) termkey_destroy(termkey_);
}

void TerminalKeyDecoder::push_bytes(const char* bytes, std::size_t length, Clock::time_point now) {
  if (termkey_ == nullptr || length == 0) return;
  answers_.feed(std::string_view(bytes, length), now, unread_);
}

std::size_t TerminalKeyDecoder::take_keys(std::vector<platform::Keystroke>& out,
                                          Clock::time_point now) {
  if (termkey_ == nullptr) return 0;
  const std::size_t before = out.size();
  answers_.release(now, unread_);
  TermKeyKey key;
  // Each piece is one whole key, so libtermkey is never left holding a
  // prefix to join to the next.
  for (const std::string& piece : unread_) {
    termkey_push_bytes(termkey_, piece.data(), piece.size());
    while (termkey_getkey(termkey_, &key) == TERMKEY_RES_KEY)
      if (const auto stroke = map_terminal_key(key)) out.push_back(*stroke);
    while (termkey_getkey_force(termkey_, &key) == TERMKEY_RES_KEY)
      if (const auto stroke = map_terminal_key(key)) out.push_back(*stroke);
  }
  unread_.clear();
  return out.size() - before;
}

std::optional<TerminalKeyDecoder::Clock::time_point> TerminalKeyDecoder::held_until() const {
  return answers_.held_until();
}

}  // namespace frontends
