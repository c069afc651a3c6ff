// The host's own start-up and termination work, for the frame's slots.
#pragma once

#include "frame/frame.h"

namespace frame {

void host_start(Frame& frame);
void floating_point_setup(Frame& frame);
void host_checks(Frame& frame);
void break_checking_off(Frame& frame);
void host_restore(Frame& frame);

// Puts the routines above into their slots.
void install_host_slots(Frame& frame);

}  // namespace frame
