#include "frontends/front_end_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "frontends/x87_guard.h"

namespace frontends {

namespace {

// The program's own folder: modules sit beside it in the build tree and in
// ../lib/kaldren once installed.
std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<std::size_t>(n));
  const auto slash = p.find_last_of('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

}  // namespace

std::unique_ptr<platform::FrontEnd> load_front_end(const char* name, std::string& error) {
  const std::string module_name = std::string(name) + ".so";
  const std::string folder = program_folder();
  const std::vector<std::string> candidates = {folder + "/" + module_name,
                                               folder + "/" KALDREN_MODULE_DIR "/" + module_name};
  std::string reason;
  for (const auto& path : candidates) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      if (access(path.c_str(), F_OK) == 0) reason = dlerror();
      continue;
    }
    // The module stays loaded for the rest of the process: its front end lives that long.
    auto factory = reinterpret_cast<FrontEndFactory>(dlsym(module, "kaldren_make_front_end"));
    if (factory == nullptr) {
      error = std::string("kaldren: ") + path + " is not a front-end module";
      return nullptr;
    }
    std::unique_ptr<platform::FrontEnd> made(factory(&error));
    if (!made) return nullptr;
    return std::make_unique<X87Guard>(std::move(made));
  }
  error = "kaldren: cannot load " + module_name +
          (reason.empty() ? std::string(" (not installed beside the program)") : ": " + reason);
  return nullptr;
}

}  // namespace frontends
