// The stand-in PC: what the upper folders include. The machine the system's
// operations run on, apart from the host: records and plain functions over
// them, with the host reached only through FrontEnd and StandardStreams.
//   pc.h                Pc, the whole machine (adapter, keyboard, DOS, handles)
//   video_adapter.h     the 320x200 surface, text grid, palette; the BIOS video services
//   keyboard.h          the BIOS keystroke queue; waiting for keys through the front end
//   front_end.h         FrontEnd, the one interface a front end implements
//   dos_services.h      version, device information, console output, type-ahead, environment
//   standard_streams.h  handles 0 and 1: the process's own, or in memory for tests
//   host_process.h      the process's setup and environment, on each host
//   host_windows.h      Windows only: UTF-8 and UTF-16, error texts, the program's folder
//   psf_font.h          the 8x8 glyphs, read from the host's console font
//   psf_font_host.h     where the host keeps that font, and opening it (the folder's own)
//   code_page_437.h     the 256 bytes of the character set as Unicode
//   extended*.h         the Extended value and its arithmetic on both paths
//   pacing.h            KALDREN_SPEED: each point drawn when due, the front end shown meanwhile
//   setting_text.h      a setting's value quoted safely in a message
//   bit_cast.h          bit_cast where the library lacks it
//   x87_control.h       the control word the hardware path puts in force
#pragma once

#include "platform/bit_cast.h"
#include "platform/code_page_437.h"
#include "platform/dos_services.h"
#include "platform/extended.h"
#include "platform/extended_arithmetic.h"
#include "platform/front_end.h"
#include "platform/host_process.h"
#include "platform/keyboard.h"
#include "platform/pacing.h"
#include "platform/pc.h"
#include "platform/psf_font.h"
#include "platform/setting_text.h"
#include "platform/standard_streams.h"
#include "platform/video_adapter.h"
#include "platform/x87_control.h"
#ifdef _WIN32
#include "platform/host_windows.h"
#endif
