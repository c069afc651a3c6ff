// The stand-in PC: what the upper folders include.
#pragma once

#include "platform/code_page_437.h"
#include "platform/dos_services.h"
#include "platform/pc.h"
#include "platform/extended.h"
#include "platform/front_end.h"
#include "platform/keyboard.h"
#include "platform/pacing.h"
#include "platform/psf_font.h"
#include "platform/standard_streams.h"
#include "platform/video_adapter.h"
