// The program's variables: singles in its variable area, 0030h to 005Ch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace figure {

struct ProgramVariables {
  float twist_count;
  float half_twists;
  float angle;
  float band_angle;
  float point_x;
  float point_y;
  float colour_counter;
  float band_scale;
  // The loops' limits and steps as the program's code keeps them.
  std::array<float, 3> loop_temporaries;
};

// The program's data segment, as far as it uses it.
struct DataSegment {
  std::array<std::uint8_t, 0x30> system_area;
  ProgramVariables variables;
  std::array<std::uint8_t, 0x04> string_area;
};

static_assert(offsetof(DataSegment, variables) == 0x30);
static_assert(sizeof(ProgramVariables) == 0x5C - 0x30);

}  // namespace figure
