// The window and the terminal live in modules beside the program, loaded only
// when chosen; each exports one factory of this shape.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

#ifdef _WIN32
#define KALDREN_MODULE_EXPORT __declspec(dllexport)
#else
#define KALDREN_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace frontends {

// Null with a one-line error when the module or its display is unavailable.
using FrontEndFactory = platform::FrontEnd* (*)(std::string* error);

// The module kaldren-NAME.so (kaldren-NAME.dll on Windows), named without its suffix.
std::unique_ptr<platform::FrontEnd> load_front_end(const char* name, std::string& error);

}  // namespace frontends
