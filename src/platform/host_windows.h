// Windows only: the program's UTF-8 text as the UTF-16 of Windows' wide-char
// functions and back, the system's own words for an error code, and the
// folder the program is in.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring wide_text(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string utf8_text(std::wstring_view wide);
// What the system says of a GetLastError code, on one line, without its full stop.
std::string system_error_text(unsigned long code);
// The folder kaldren.exe is in (what its zip puts beside it is there).
std::wstring program_folder();
// NUL, CON, COM1 and the like, and \\.\ names: devices, not files.
bool names_a_device(const std::wstring& path);

}  // namespace platform
