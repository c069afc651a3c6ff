// The descriptor that precedes the program's code.
#pragma once

#include <array>
#include <cstdint>

namespace frame {

struct ModuleHeader {
  std::array<char, 2> signature;
  std::array<char, 8> module_name;  // printed in error reports, trailing blanks kept
  std::uint16_t line_table;         // 0: no line numbers in reports
  std::uint16_t data_statements;
  std::uint16_t variables_start;
  std::uint16_t variables_end;      // exclusive
  std::uint16_t second_area_start;  // zeroed up to variables_start
  std::uint16_t unused_20h;
  std::uint16_t stack_need;
  std::uint16_t unused_2ch;
  std::uint16_t option_word;
  std::uint16_t first_statement;  // offset of the code after the header
};

}  // namespace frame
