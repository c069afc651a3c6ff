#include "platform/pc.h"

#include "platform/front_end.h"

namespace platform {

void attach_front_end(Pc& pc, FrontEnd* front_end) {
  pc.keyboard.front_end = front_end;
  // From now on the front end shows this adapter whenever it is pumped.
  if (front_end != nullptr) front_end->present(pc.video);
}

}  // namespace platform
