/*
 * Walks the line once with a single position that moves over blanks, to where scan_number stopped,
 * then over the comma; an error thrown by the reader discards the partial result.
 */
#include "console/input_items.h"

#include "console/number_reader.h"

namespace console {

namespace {

std::size_t skip_blanks(std::string_view line, std::size_t pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\n')) ++pos;
  return pos;
}

}  // namespace

ItemsResult read_items(frame::Frame& frame, std::string_view line,
                       std::span<const std::uint8_t> type_codes) {
  ItemsResult result;
  std::size_t pos = skip_blanks(line, 0);
  for (std::size_t i = 0; i < type_codes.size(); ++i) {
    const ScannedNumber number = scan_number(frame, line, pos, type_codes[i]);
    result.values.push_back(number.single);
    pos = skip_blanks(line, number.stop);
    const bool last = i + 1 == type_codes.size();
    // For "1, 2" and two codes, the first number stops at the comma at 1, the second starts at 3
    // and must end at 4, the line's size.
    if (last ? pos != line.size() : (pos >= line.size() || line[pos] != ',')) {
      result.values.clear();
      return result;
    }
    if (!last) pos = skip_blanks(line, pos + 1);
  }
  // With no codes the loop never runs, so only a blank line is accepted.
  if (type_codes.empty() && pos != line.size()) return result;
  result.status = ItemsResult::accepted;
  return result;
}

}  // namespace console
