// The screen as an indexed PNG.
#pragma once

#include <optional>
#include <string>

#include "platform/video_adapter.h"

namespace frontends {

struct PngOptions {
  // pHYs of 6 across and 5 down, so viewers that honour it show 4:3.
  bool pixel_aspect = false;
};

// Writes the 320×200 surface with the palette as shown; on failure returns the
// reason and leaves nothing under the name.
std::optional<std::string> write_snapshot(const platform::VideoAdapter& video,
                                          const std::string& path, PngOptions options = {});

}  // namespace frontends
