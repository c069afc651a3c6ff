// The input statement's item test on arbitrary lines, against the number
// reader used on its own, on both arithmetic paths.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "console/input_items.h"
#include "console/number_reader.h"
#include "platform/bit_cast.h"
#include "support/test_machine.h"

namespace {

constexpr std::size_t max_line = 300;
constexpr int accepted = -1;
constexpr int refused = -2;

[[noreturn]] void fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "fuzz_number_reader: %s for line of %zu bytes:", what, line.size());
  for (unsigned char c : line) std::fprintf(stderr, " %02X", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

// accepted, refused or the run-time error number; bit patterns of the values.
struct Outcome {
  int status = refused;
  std::vector<std::uint32_t> bits;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

bool is_line_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

std::size_t skip_blanks(std::string_view line, std::size_t pos) {
  while (pos < line.size() && is_line_blank(line[pos])) ++pos;
  return pos;
}

Outcome through_items(frame::Frame& frame, std::string_view line,
                      std::span<const std::uint8_t> codes) {
  Outcome out;
  bool taken = false;
  const int error = test_support::trapped_error(frame, [&] {
    const console::ItemsResult r = console::read_items(frame, line, codes);
    taken = r.status == console::ItemsResult::accepted;
    if (taken && r.values.size() != codes.size()) fail("accepted with the wrong value count", line);
    if (!taken && !r.values.empty()) fail("refused with values", line);
    for (float v : r.values) out.bits.push_back(platform::bit_cast<std::uint32_t>(v));
  });
  out.status = error != accepted ? error : taken ? accepted : refused;
  return out;
}

// The same test built from the reader alone: each number from the first
// non-blank, then only blanks and one comma between items, only blanks after the last.
Outcome through_reader(frame::Frame& frame, std::string_view line, std::size_t items) {
  Outcome out;
  std::vector<std::uint32_t> bits;
  bool fits = true;
  const int error = test_support::trapped_error(frame, [&] {
    std::size_t pos = skip_blanks(line, 0);
    for (std::size_t i = 0; i < items && fits; ++i) {
      const console::ScannedNumber n = console::scan_number(frame, line, pos, console::type_single);
      if (n.stop < pos || n.stop > line.size()) fail("stop outside the line", line);
      // A single is the double rounded once, to nearest.
      if (platform::bit_cast<std::uint32_t>(static_cast<float>(n.value)) !=
          platform::bit_cast<std::uint32_t>(n.single))
        fail("single is not the double rounded", line);
      bits.push_back(platform::bit_cast<std::uint32_t>(n.single));
      pos = skip_blanks(line, n.stop);
      if (i + 1 == items) {
        fits = pos == line.size();
      } else {
        fits = pos < line.size() && line[pos] == ',';
        pos = skip_blanks(line, pos + 1);
      }
    }
  });
  if (error != accepted) {
    out.status = error;
  } else if (fits) {
    out.status = accepted;
    out.bits = bits;
  }
  return out;
}

// Lines of just a short whole number have one right answer, whatever the reader.
void check_plain_integer(std::string_view line, const Outcome& one) {
  std::size_t pos = skip_blanks(line, 0);
  bool negative = false;
  if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) negative = line[pos++] == '-';
  std::int32_t value = 0;
  std::size_t digits = 0;
  for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos, ++digits) {
    if (digits == 7) return;  // beyond 2^24 a single need not hold it exactly
    value = value * 10 + (line[pos] - '0');
  }
  if (digits == 0 || skip_blanks(line, pos) != line.size()) return;
  // A minus sign on zero gives minus zero.
  const float expected = negative ? -static_cast<float>(value) : static_cast<float>(value);
  if (one.status != accepted || one.bits.size() != 1 ||
      one.bits[0] != platform::bit_cast<std::uint32_t>(expected))
    fail("plain whole number misread", line);
}

struct PathResults {
  Outcome one, two;
};

PathResults run_path(platform::ArithmeticPath path, std::string_view line) {
  test_support::TestMachine machine;
  machine.frame.host.fpu = platform::make_fpu(path);
  frame::Frame& frame = machine.frame;

  static constexpr std::uint8_t one_item[] = {console::type_single};
  static constexpr std::uint8_t two_items[] = {console::type_single, console::type_single};
  PathResults r;
  r.one = through_items(frame, line, one_item);
  r.two = through_items(frame, line, two_items);
  if (frame.error_trap) fail("error trap left set", line);

  for (const Outcome* o : {&r.one, &r.two})
    if (o->status != accepted && o->status != refused && o->status != frame::err_overflow &&
        o->status != frame::err_type_mismatch)
      fail("error other than 6 or 13", line);

  if (!(through_reader(frame, line, 1) == r.one)) fail("one item differs from the reader", line);
  if (!(through_reader(frame, line, 2) == r.two)) fail("two items differ from the reader", line);
  // One line cannot be both one number and two.
  if (r.one.status == accepted && r.two.status == accepted) fail("accepted as one and two", line);
  check_plain_integer(line, r.one);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > max_line) return -1;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const PathResults software = run_path(platform::ArithmeticPath::software, line);
  if (platform::hardware_extended_available()) {
    const PathResults hardware = run_path(platform::ArithmeticPath::hardware, line);
    if (!(hardware.one == software.one) || !(hardware.two == software.two))
      fail("the arithmetic paths differ", line);
  }
  return 0;
}
