#include "platform/x87_control.h"

namespace platform {

#if defined(__x86_64__) || defined(__i386__)

std::uint16_t x87_control_in_force() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

// The exception flags cleared first: unmasking one that an earlier operation
// left set would trap at the next instruction. Nothing reads them.
void load_x87_control(std::uint16_t word) {
  asm volatile("fnclex\n\tfldcw %0" : : "m"(word));
}

bool hold_x87_control() {
  if ((x87_control_in_force() & x87_control_fields) != (x87_control_word & x87_control_fields))
    load_x87_control(x87_control_word);
  return (x87_control_in_force() & x87_control_fields) == (x87_control_word & x87_control_fields);
}

#else

std::uint16_t x87_control_in_force() {
  return 0;
}
void load_x87_control(std::uint16_t) {}
bool hold_x87_control() {
  return false;
}

#endif

}  // namespace platform
