#include "frontends/terminal/answers.h"

#include <charconv>

#include "frontends/terminal/sizes.h"

namespace frontends {

namespace {

constexpr char escape = '\x1b';
// Longer than any answer we ask for: past this, a held sequence is no answer.
constexpr std::size_t longest_report = 256;
constexpr std::size_t longest_string = 4096;

bool starts_string(char c) {
  return c == '_' || c == 'P' || c == ']' || c == '^' || c == 'X';
}

// The numbers of a CSI's parameters ("62;4;22"); a missing one is 0.
std::vector<int> numbers(std::string_view parameters) {
  std::vector<int> out;
  while (true) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    int n = 0;
    std::from_chars(parameters.data(), parameters.data() + end, n);
    out.push_back(n);
    if (end == parameters.size()) return out;
    parameters.remove_prefix(end + 1);
  }
}

// Keys send CSIs of numbers alone; anything else there (a private marker, an
// intermediate byte: answers, reports, or bytes that trip libtermkey up) is
// no key. A CSI u names its key's code first: without it libtermkey reads
// before its own table.
bool no_key(std::string_view csi) {
  const std::string_view parameters = csi.substr(2, csi.size() - 3);
  if (parameters.find_first_not_of("0123456789;:") != std::string_view::npos) return true;
  if (csi.back() == 't') return true;
  return csi.back() == 'u' && (parameters.empty() || parameters[0] == ';' || parameters[0] == ':');
}

}  // namespace

std::size_t AnswerFilter::sequence_length() const {
  if (held_.size() < 2) return 0;
  const char kind = held_[1];
  if (kind == '[') {
    for (std::size_t i = 2; i < held_.size(); ++i)
      if (held_[i] >= 0x40 && held_[i] <= 0x7E) return i + 1;
    return 0;
  }
  if (starts_string(kind)) {
    for (std::size_t i = 2; i < held_.size(); ++i) {
      if (held_[i] == '\a') return i + 1;
      if (held_[i] == escape && i + 1 < held_.size() && held_[i + 1] == '\\') return i + 2;
    }
    return 0;
  }
  // Esc O and one byte: a key of the keypad or cursor keys in application mode.
  if (kind == 'O') return held_.size() >= 3 ? 3 : 0;
  return 2;
}

void AnswerFilter::take_answer(std::string_view sequence) {
  if (sequence[1] == '_') {
    // ESC _ G keys ; message ESC backslash
    if (sequence.size() > 3 && sequence[2] == 'G') {
      const std::size_t semicolon = sequence.find(';');
      if (semicolon != std::string_view::npos && sequence.substr(semicolon + 1, 2) == "OK")
        answers_.kitty = true;
    }
    return;
  }
  if (sequence[1] != '[') return;
  const char final_byte = sequence.back();
  std::string_view body = sequence.substr(2, sequence.size() - 3);
  const bool private_marker = !body.empty() && body[0] == '?';
  if (private_marker) body.remove_prefix(1);
  if (body.find_first_not_of("0123456789;") != std::string_view::npos) return;
  const std::vector<int> n = numbers(body);
  if (private_marker && final_byte == 'c') {
    answers_.device_attributes = true;
    for (std::size_t i = 1; i < n.size(); ++i)
      if (n[i] == 4) answers_.sixel = true;
  } else if (!private_marker && final_byte == 't' && n.size() == 3) {
    // A size no terminal has is no answer: what was said before stands.
    if (n[0] == 4 && sane_window_pixels(n[2], n[1])) {
      answers_.window_height = n[1];
      answers_.window_width = n[2];
    } else if (n[0] == 6 && sane_cell_pixels(n[2], n[1])) {
      answers_.cell_height = n[1];
      answers_.cell_width = n[2];
    }
  } else if (private_marker && final_byte == 'S' && n.size() >= 3 && n[1] == 0) {
    if (n[0] == 1) answers_.colour_registers = n[2];
    if (n[0] == 2 && n.size() >= 4 && sane_window_pixels(n[2], n[3])) {
      answers_.largest_width = n[2];
      answers_.largest_height = n[3];
    }
  }
}

void AnswerFilter::take_utf8(unsigned char u, std::vector<std::string>& keys) {
  if (!utf8_pending_.empty()) {
    const auto lead = static_cast<unsigned char>(utf8_pending_[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (u >= 0x80 && u <= 0xBF) {
      utf8_pending_.push_back(static_cast<char>(u));
      if (utf8_pending_.size() == length) {
        keys.push_back(utf8_pending_);
        utf8_pending_.clear();
      }
      return;
    }
    utf8_pending_.clear();  // a character cut short is dropped
  }
  // A lead byte starts a character; a stray continuation or a byte that is
  // never UTF-8 is dropped.
  if ((u >= 0xC2 && u <= 0xF4)) utf8_pending_.push_back(static_cast<char>(u));
}

void AnswerFilter::feed(std::string_view bytes, Clock::time_point now,
                        std::vector<std::string>& keys) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char b = bytes[i];
    const auto u = static_cast<unsigned char>(b);
    if (held_.empty()) {
      if (b == escape) {
        utf8_pending_.clear();
        held_.push_back(b);
        held_since_ = now;
      } else if (u < 0x80) {
        utf8_pending_.clear();
        keys.emplace_back(1, b);
      } else if (utf8_) {
        take_utf8(u, keys);
      } else if (u > 0x9F) {
        keys.emplace_back(1, b);
      }
      continue;
    }
    // Esc Esc: the first is the Esc key, the second starts afresh.
    if (held_.size() == 1 && b == escape) {
      keys.push_back(held_);
      held_since_ = now;
      continue;
    }
    // Inside a CSI an Esc, a control character or a byte past ASCII cuts it
    // short, and the byte starts afresh; what came so far is no key.
    if (held_.size() >= 2 && held_[1] == '[' && (u < 0x20 || u > 0x7E)) {
      held_.clear();
      held_since_.reset();
      --i;
      continue;
    }
    held_.push_back(b);
    const std::size_t length = sequence_length();
    if (length == 0) {
      const bool in_string = starts_string(held_[1]);
      const std::size_t limit = in_string ? longest_string : longest_report;
      if (held_.size() > limit) {
        held_.clear();
        held_since_.reset();
      }
      continue;
    }
    const std::string_view sequence(held_.data(), length);
    const bool answer = starts_string(sequence[1]) || (sequence[1] == '[' && no_key(sequence));
    if (answer) {
      take_answer(sequence);
    } else {
      keys.emplace_back(sequence);
    }
    held_.clear();
    held_since_.reset();
  }
}

void AnswerFilter::release(Clock::time_point now, std::vector<std::string>& keys) {
  if (held_.empty() || now < *held_until()) return;
  // Esc alone and Alt-[ or Alt-P are keys; longer, a sequence cut short is
  // an answer, or no key at all.
  if (held_.size() <= 2) keys.push_back(held_);
  held_.clear();
  held_since_.reset();
}

std::optional<AnswerFilter::Clock::time_point> AnswerFilter::held_until() const {
  if (!held_since_) return std::nullopt;
  return *held_since_ + hold_;
}

}  // namespace frontends
