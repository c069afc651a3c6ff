/*
 * Turns a UTF-8 font path into a C run-time descriptor by way of a Win32 handle, refusing folders
 * and devices with a reason, and builds the default path from the program's own folder.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/host_windows.h"
#include "platform/psf_font.h"
#include "platform/psf_font_host.h"

namespace platform {

namespace {

constexpr const char* font_name = "default8x9.psf.gz";

}  // namespace

int open_font_file(const std::string& path, std::string& reason) {
  const std::wstring name = wide_text(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  // A path whose attributes cannot be read passes on, so that CreateFileW fails and supplies the
  // system's reason.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    reason = "it is a folder";
    return -1;
  }
  // Tested by name, before the open, because opening a device can itself have effects.
  if (names_a_device(name)) {
    reason = "not a regular file";
    return -1;
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = "cannot open file (" + system_error_text(GetLastError()) + ")";
    return -1;
  }
  // Catches what the name did not tell, such as a pipe, now that there is a handle to ask.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    reason = "not a regular file";
    CloseHandle(file);
    return -1;
  }
  // On success the descriptor owns the handle, and _close releases both; on failure the handle is
  // still ours to close.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    reason = "cannot open file";
    CloseHandle(file);
  }
  return fd;
}

void close_font_file(int fd) {
  _close(fd);
}

bool font_file_exists(const std::string& path) {
  return GetFileAttributesW(wide_text(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

const char* font_install_hint() {
  // Spells out the file name that font_name holds, so the two must change together.
  return "put console-data's default8x9.psf.gz beside kaldren.exe or set KALDREN_FONT";
}

std::vector<std::string> default_font_paths() {
  return {utf8_text(program_folder()) + "\\" + font_name};
}

}  // namespace platform
