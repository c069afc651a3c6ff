// Where the host keeps its console font, and opening a font file there.
#pragma once

#include <string>

namespace platform {

// A descriptor for reading the regular file at path, in binary, opened
// without waiting; or -1 with the reason. Nothing but a file is opened at
// all: a device or FIFO could block, give bytes without end or none ever, or
// act on being opened.
int open_font_file(const std::string& path, std::string& reason);
void close_font_file(int fd);
bool font_file_exists(const std::string& path);
// What the user can do about a font that cannot be used.
const char* font_install_hint();

}  // namespace platform
