// The figure with nothing around it: the same statements in long double, each
// stored value rounded to float, the points into a bare 320x200 buffer. The
// yardstick for the whole headless run (bench/start_up.sh); not the program.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main() {
  char line[64] = "1428";
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
  const float twist_count = std::strtof(line, nullptr);
  static std::uint8_t screen[200][320];
  const long double x_scale = 319.0L / 60.0L;
  const long double y_scale = 199.0L / 60.0L;
  const float half_twists = twist_count / 2.0f;
  float colour = 0;
  for (float angle = -3.1426f; !(angle > 3.141596f); angle += 0.00055f) {
    const long double t = static_cast<long double>(half_twists) * angle;
    const float band_angle = static_cast<float>(cosl(t) / 2 - sinl(t));
    const float point_x = static_cast<float>(cosl(angle) * 15);
    const float point_y = static_cast<float>(sinl(band_angle) * 15);
    for (float band_scale = 0.7f; !(band_scale > 1.0f); band_scale += 0.07f) {
      colour = colour + 1 > 15 ? 1 : colour + 1;
      const float y = point_y * band_scale;
      const long col = lrintl((point_x + 30.0L) * x_scale);
      const long row = lrintl((30.0L - y) * y_scale);
      if (col >= 0 && col < 320 && row >= 0 && row < 200)
        screen[row][col] = static_cast<std::uint8_t>(colour);
    }
  }
  unsigned sum = 0;
  for (const auto& row : screen)
    for (const std::uint8_t p : row) sum = sum * 31 + p;
  std::printf("%08x\n", sum);
  return 0;
}
