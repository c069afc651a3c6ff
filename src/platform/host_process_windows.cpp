#include <windows.h>

#include <algorithm>
#include <cctype>

#include "platform/host_process.h"
#include "platform/host_windows.h"

namespace platform {

void prepare_host_process() {
  // A fault the run does not report itself ends the process without the
  // system's crash dialog, and a drive without media is an error, not a question.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

std::vector<std::string> host_environment() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* e = block; *e != L'\0';) {
    const std::wstring_view entry(e);
    // The per-drive folders (=C:=C:\...) are the shell's, not settings.
    if (entry.front() != L'=') entries.push_back(utf8_text(entry));
    e += entry.size() + 1;
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

const char* environment_value(const std::vector<std::string>& environment, std::string_view name) {
  const auto same = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  };
  for (const std::string& entry : environment) {
    if (entry.size() <= name.size() || entry[name.size()] != '=') continue;
    if (std::equal(name.begin(), name.end(), entry.begin(), same))
      return entry.c_str() + name.size() + 1;
  }
  return nullptr;
}

}  // namespace platform
