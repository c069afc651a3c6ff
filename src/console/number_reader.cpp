/*
 * Reads one number from a text line, either decimal with an optional exponent, or octal or
 * hexadecimal after '&'. scan_number skips blanks, hands the cursor to read_radix or read_decimal,
 * then checks a type suffix against the whole-number flags and narrows to single on request.
 * Decimal digits become an 18-digit integer that frame.host.fpu multiplies by extended-precision
 * powers of ten. Those powers come from tables computed at compile time with big integers, each
 * rounded once. The cursor is passed by reference, so the place where a reader stops decides what
 * the suffix check sees.
 */
#include "console/number_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace console {

namespace {

using platform::Extended;

constexpr int extended_bias = 16383;

// Just wide enough for 2^1140, the numerator of the smallest power below.
class BigNatural {
 public:
  static constexpr std::size_t limb_count = 37;

  constexpr explicit BigNatural(std::uint32_t v) { limb_[0] = v; }

  // The exponent must stay below 37 * 32 = 1184, as the limb index is not checked; 1140 lands in
  // limb 35, bit 20.
  static constexpr BigNatural power_of_two(int exponent) {
    BigNatural b(0);
    b.limb_[static_cast<std::size_t>(exponent / 32)] = std::uint32_t{1} << (exponent % 32);
    return b;
  }

  constexpr void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& l : limb_) {
      const std::uint64_t t = std::uint64_t{l} * factor + carry;
      l = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }

  // Returns whether the division left a remainder.
  constexpr bool divide(std::uint32_t divisor) {
    std::uint64_t rest = 0;
    // Works from the top limb down; rest stays below the divisor, so each partial quotient fits 32
    // bits.
    for (std::size_t i = limb_count; i-- > 0;) {
      const std::uint64_t t = (rest << 32) | limb_[i];
      limb_[i] = static_cast<std::uint32_t>(t / divisor);
      rest = t % divisor;
    }
    return rest != 0;
  }

  constexpr int bit_length() const {
    for (std::size_t i = limb_count; i-- > 0;) {
      if (limb_[i] == 0) continue;
      int bits = 0;
      for (std::uint32_t v = limb_[i]; v != 0; v >>= 1) ++bits;
      return static_cast<int>(i) * 32 + bits;
    }
    return 0;
  }

  constexpr bool bit(int index) const {
    if (index < 0) return false;
    return ((limb_[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1u) != 0;
  }

  constexpr bool any_bit_below(int index) const {
    for (int i = 0; i < index; ++i)
      if (bit(i)) return true;
    return false;
  }

  // The 64 bits from `low` upward; bits below zero read as zero.
  constexpr std::uint64_t bits_from(int low) const {
    std::uint64_t out = 0;
    for (int i = 63; i >= 0; --i) out = (out << 1) | (bit(low + i) ? 1u : 0u);
    return out;
  }

 private:
  std::array<std::uint32_t, limb_count> limb_{};
};

// value = n * 2^scale, where `inexact` says n was truncated from something larger;
// rounded to nearest at 64 bits, ties to even.
constexpr Extended round_to_extended(const BigNatural& n, bool inexact, int scale) {
  // For n = 10 and scale 0 the length is 4, low is -60 and the significand is 10 shifted up by 60
  // bits; the exponent field is 16383 + 3.
  const int length = n.bit_length();
  const int low = length - 64;
  std::uint64_t significand = n.bits_from(low);
  int exponent = extended_bias + length - 1 + scale;
  const bool round_bit = n.bit(low - 1);
  const bool sticky = inexact || n.any_bit_below(low - 1);
  if (round_bit && (sticky || (significand & 1u) != 0)) {
    ++significand;
    // A significand of all ones wrapped to zero: the value is now the next power of two, so the
    // top bit is set and the exponent goes up.
    if (significand == 0) {
      significand = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return Extended{significand, static_cast<std::uint16_t>(exponent)};
}

constexpr void multiply_by_ten_to(BigNatural& n, int power) {
  for (; power >= 9; power -= 9) n.multiply(1'000'000'000u);
  for (; power > 0; --power) n.multiply(10u);
}

constexpr Extended positive_power(int power) {
  BigNatural n(1);
  multiply_by_ten_to(n, power);
  return round_to_extended(n, false, 0);
}

constexpr Extended negative_power(int power) {
  // 2^1140 / 10^320 still leaves 77 bits, enough to round at 64.
  constexpr int numerator_exponent = 1140;
  BigNatural n = BigNatural::power_of_two(numerator_exponent);
  bool inexact = false;
  // The division stands left of || so that it always runs; the other way round, a first remainder
  // would skip all later divisions. A remainder from any step keeps inexact set, so that rounding
  // sees it.
  for (; power >= 9; power -= 9) inexact = n.divide(1'000'000'000u) || inexact;
  for (; power > 0; --power) inexact = n.divide(10u) || inexact;
  return round_to_extended(n, inexact, -numerator_exponent);
}

// Entry [k][d] is 10^(d * 8^k): one row per octal place of the exponent.
struct PowerTables {
  // Column 0 stays unset; read_decimal skips octal digits that are zero.
  std::array<std::array<Extended, 8>, 3> positive{};
  std::array<std::array<Extended, 8>, 3> negative{};
};

// Beyond these limits the result no longer changes: a nonzero 18-digit mantissa is at least 10^17,
// and 10^17 * 10^314 is past the double range, while anything below 10^18 * 10^-346 rounds to
// zero.
constexpr int max_positive_exponent = 314;
constexpr int min_negative_exponent = -346;

constexpr PowerTables build_power_tables() {
  PowerTables t;
  for (int k = 0, place = 1; k < 3; ++k, place *= 8) {
    for (int d = 1; d < 8; ++d) {
      const int power = d * place;
      const auto row = static_cast<std::size_t>(k);
      const auto col = static_cast<std::size_t>(d);
      // With d up to 7 the last row would reach 10^448; entries past the limits are left unset,
      // and the clamp in read_decimal keeps them from being looked up.
      if (power <= max_positive_exponent) t.positive[row][col] = positive_power(power);
      if (power <= -min_negative_exponent) t.negative[row][col] = negative_power(power);
    }
  }
  return t;
}

constexpr PowerTables power_tables = build_power_tables();

// The x87 values (2 - 2^-53) * 2^1023 and (2 - 2^-24) * 2^127: the first
// magnitudes that would round to infinity.
constexpr Extended double_overflow_limit{0xFFFF'FFFF'FFFF'FC00u, extended_bias + 1023};
constexpr Extended single_overflow_limit{0xFFFF'FF80'0000'0000u, extended_bias + 127};

constexpr bool is_line_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
constexpr bool is_inner_blank(char c) {
  return is_line_blank(c) || c == '\r';
}
constexpr char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
constexpr bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}

// The digit's value in `radix`, or -1.
constexpr int digit_value(char c, int radix) {
  int v = -1;
  if (is_decimal_digit(c))
    v = c - '0';
  else if (const char u = upper(c); u >= 'A' && u <= 'F')
    v = u - 'A' + 10;
  return v < radix ? v : -1;
}

struct Cursor {
  std::string_view line;
  std::size_t pos;

  bool at_end() const { return pos >= line.size(); }
  char peek() const { return at_end() ? '\0' : line[pos]; }
  // Inside a decimal number every blank, even a carriage return, is passed over.
  char peek_inner() {
    while (!at_end() && is_inner_blank(line[pos])) ++pos;
    return peek();
  }
};

struct Reading {
  double value = 0.0;
  bool whole_16 = false;
  bool whole_32 = false;
};

Reading read_radix(frame::Frame& frame, Cursor& in) {
  // Octal unless H says otherwise, so &17 and &O17 are both 15.
  int radix = 8;
  if (const char selector = upper(in.peek()); selector == 'H' || selector == 'O') {
    radix = selector == 'H' ? 16 : 8;
    ++in.pos;
  }
  bool negative = false;
  if (const char c = in.peek(); c == '+' || c == '-') {
    negative = c == '-';
    ++in.pos;
  }
  std::uint32_t gathered = 0;
  const auto base = static_cast<std::uint32_t>(radix);
  for (; !in.at_end(); ++in.pos) {
    const int d = digit_value(in.peek(), radix);
    if (d < 0) break;
    const auto digit = static_cast<std::uint32_t>(d);
    // More digits than 32 bits hold: refused outright rather than wrapped.
    if (gathered > (std::numeric_limits<std::uint32_t>::max() - digit) / base)
      frame::raise_runtime_error(frame, frame::err_overflow);
    gathered = gathered * base + digit;
  }

  const std::uint32_t bits = negative ? 0u - gathered : gathered;
  std::int64_t read = static_cast<std::int32_t>(bits);
  // Values that fit 16 bits are taken as signed 16-bit numbers unless a trailing '&' follows:
  // &HFFFF gives -1, &HFFFF& gives 65535. The '&' is left in place for scan_number to consume as
  // the suffix.
  const bool short_form = (bits >> 16) == 0 && in.peek() != '&';
  if (short_form) read = static_cast<std::int16_t>(bits & 0xFFFFu);

  const std::int64_t signed_gathered =
      negative ? -static_cast<std::int64_t>(gathered) : static_cast<std::int64_t>(gathered);
  Reading r;
  r.value = frame.host.fpu.to_double(frame.host.fpu.from_integer(read));
  r.whole_32 = signed_gathered >= std::numeric_limits<std::int32_t>::min() &&
               signed_gathered <= std::numeric_limits<std::int32_t>::max();
  r.whole_16 = r.whole_32 && read >= std::numeric_limits<std::int16_t>::min() &&
               read <= std::numeric_limits<std::int16_t>::max();
  return r;
}

// Any 18-digit integer fits the signed 64-bit value given to from_integer.
constexpr int significand_digits = 18;

std::uint64_t power_of_ten(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

Reading read_decimal(frame::Frame& frame, Cursor& in) {
  bool negative = false;
  if (const char c = in.peek_inner(); c == '+' || c == '-') {
    negative = c == '-';
    ++in.pos;
  }

  bool any_digit = false;
  bool seen_point = false;
  long long significant = 0;  // all significant digits, used or not
  long long before_point = 0;
  long long zeros_after_point = 0;  // before the first significant digit
  std::uint64_t mantissa = 0;
  int mantissa_digits = 0;
  for (;; ++in.pos) {
    const char c = in.peek_inner();
    if (in.at_end()) break;
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!is_decimal_digit(c)) break;
    any_digit = true;
    // Leading zeros use up no mantissa digits; after the point they are counted, since they shift
    // the exponent.
    if (c == '0' && significant == 0) {
      if (seen_point) ++zeros_after_point;
      continue;
    }
    // Counted even when the mantissa is full, so digits past the 18th are dropped but those before
    // the point still raise the exponent.
    ++significant;
    if (!seen_point) ++before_point;
    if (mantissa_digits < significand_digits) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++mantissa_digits;
    }
  }

  bool seen_exponent = false;
  long long exponent = 0;
  if (const char letter = upper(in.peek_inner()); letter == 'E' || letter == 'D') {
    seen_exponent = true;
    ++in.pos;
    bool exponent_negative = false;
    if (const char c = in.peek_inner(); c == '+' || c == '-') {
      exponent_negative = c == '-';
      ++in.pos;
    }
    // The cap keeps a long exponent from overflowing while its digits are still consumed; no
    // digits at all leave 0, so 1E reads as 1.
    for (char c; is_decimal_digit(c = in.peek_inner()); ++in.pos)
      exponent = std::min(exponent * 10 + (c - '0'), 32767LL);
    if (exponent_negative) exponent = -exponent;
  }

  Reading r;
  // The whole-number flags stay false too, so a lone '%' ends in a type mismatch.
  if (!any_digit) return r;  // +0 whatever the sign or the exponent

  const platform::Fpu& fpu = frame.host.fpu;
  // Scales the mantissa to 18 digits and makes e match: 12.5 becomes 125 * 10^15 with e = 2 - 18 =
  // -16, and 0.0025 becomes 25 * 10^16 with e = -2 - 18 = -20.
  mantissa *= power_of_ten(significand_digits - mantissa_digits);
  long long e =
      exponent + (before_point > 0 ? before_point : -zeros_after_point) - significand_digits;
  e = std::clamp<long long>(e, min_negative_exponent, max_positive_exponent);

  Extended x = fpu.from_integer(static_cast<std::int64_t>(mantissa));
  const auto& table = e < 0 ? power_tables.negative : power_tables.positive;
  // The exponent is used up three bits at a time, one table row per octal digit: for e = -16 the
  // magnitude is octal 20, so the single factor is negative[1][2], 10^-16.
  auto magnitude = static_cast<unsigned>(e < 0 ? -e : e);
  for (std::size_t place = 0; magnitude != 0; ++place, magnitude >>= 3)
    if (const unsigned d = magnitude & 7u; d != 0) x = fpu.multiply(x, table[place][d]);

  if (fpu.compare(x, double_overflow_limit) >= 0)
    frame::raise_runtime_error(frame, frame::err_overflow);
  r.value = fpu.to_double(negative ? platform::negate(x) : x);

  const bool whole = !seen_point && !seen_exponent;
  // Ten digits are enough for the 32-bit range; the division undoes the scaling above. 32768 sets
  // whole_32 but not whole_16, so 32768% is refused and 32768& accepted.
  if (whole && significant <= 10) {
    const auto integer = static_cast<std::int64_t>(
        mantissa / power_of_ten(significand_digits - static_cast<int>(significant)));
    const std::int64_t v = negative ? -integer : integer;
    r.whole_32 = v >= std::numeric_limits<std::int32_t>::min() &&
                 v <= std::numeric_limits<std::int32_t>::max();
    r.whole_16 = v >= std::numeric_limits<std::int16_t>::min() &&
                 v <= std::numeric_limits<std::int16_t>::max();
  }
  return r;
}

}  // namespace

ScannedNumber scan_number(frame::Frame& frame, std::string_view line, std::size_t start,
                          std::uint8_t type_code) {
  Cursor in{line, start};
  while (!in.at_end() && is_line_blank(in.peek())) ++in.pos;

  Reading r;
  if (in.peek() == '&') {
    ++in.pos;
    r = read_radix(frame, in);
  } else {
    r = read_decimal(frame, in);
    in.peek_inner();  // the suffix may follow blanks
  }

  // '!' and '#' are consumed without affecting the value; the type wanted comes from type_code.
  if (const char suffix = in.peek(); suffix == '!' || suffix == '#') {
    ++in.pos;
  } else if (suffix == '%' || suffix == '&') {
    ++in.pos;
    if (!(suffix == '%' ? r.whole_16 : r.whole_32))
      frame::raise_runtime_error(frame, frame::err_type_mismatch);
  }

  ScannedNumber out;
  out.value = r.value;
  out.whole_16 = r.whole_16;
  out.whole_32 = r.whole_32;
  out.stop = in.pos;
  if (type_code == type_single) {
    const platform::Fpu& fpu = frame.host.fpu;
    // The range is tested before to_single, and on the value already rounded to double.
    const Extended x = fpu.from_double(r.value);
    if (fpu.compare(platform::absolute(x), single_overflow_limit) >= 0)
      frame::raise_runtime_error(frame, frame::err_overflow);
    out.single = fpu.to_single(x);
  }
  return out;
}

}  // namespace console
