#include <windows.h>

#include "frontends/front_end_module.h"
#include "frontends/x87_guard.h"
#include "platform/platform.h"

namespace frontends {

std::unique_ptr<platform::FrontEnd> load_front_end(const char* name, std::string& error) {
  const std::string module_name = std::string(name) + ".dll";
  const std::wstring path = platform::program_folder() + L"\\" + platform::wide_text(module_name);
  // The module's own folder is searched first for what it needs (SDL2.dll).
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    const DWORD code = GetLastError();
    error = "kaldren: cannot load " + module_name +
            (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES
                 ? std::string(" (not installed beside the program)")
                 : ": " + platform::system_error_text(code));
    return nullptr;
  }
  // The module stays loaded for the rest of the process: its front end lives that long.
  auto factory = reinterpret_cast<FrontEndFactory>(
      reinterpret_cast<void*>(GetProcAddress(module, "kaldren_make_front_end")));
  if (factory == nullptr) {
    error = "kaldren: " + platform::utf8_text(path) + " is not a front-end module";
    return nullptr;
  }
  std::unique_ptr<platform::FrontEnd> made(factory(&error));
  if (!made) return nullptr;
  return std::make_unique<X87Guard>(std::move(made));
}

}  // namespace frontends
