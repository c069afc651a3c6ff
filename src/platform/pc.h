// The whole stand-in machine: the records that the host services act on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/pacing.h"
#include "platform/standard_streams.h"
#include "platform/video_adapter.h"

namespace platform {

struct Dos {
  std::uint8_t version_major = 5;
  std::uint8_t version_minor = 0;
  bool break_checking = true;
  std::vector<std::string> environment;  // "NAME=value" entries
};

// The whole stand-in machine.
struct Pc {
  VideoAdapter video;
  Keyboard keyboard;
  Dos dos;
  StandardStreams* streams = nullptr;
  Pacing pacing;
};

// Gives the machine its front end (held by the keyboard) and shows the
// adapter through it; nullptr detaches it.
void attach_front_end(Pc& pc, FrontEnd* front_end);

}  // namespace platform
