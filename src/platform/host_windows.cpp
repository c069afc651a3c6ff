/*
 * Wraps Win32 calls for text conversion, error messages and paths, with a plain fallback result
 * when a call fails. System text comes back as UTF-16 and passes through the UTF-8 conversion
 * where narrow strings are needed.
 */
#include "platform/host_windows.h"

#include <windows.h>

namespace platform {

std::wstring wide_text(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call only measures. The length is explicit, so no terminator is counted.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string utf8_text(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string system_error_text(unsigned long code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast; it must be
  // copied before LocalFree.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = n > 0 ? utf8_text({text, n}) : std::string();
  LocalFree(text);
  // Line breaks become spaces first, so the trim below reduces "Access is denied.\r\n" to "Access
  // is denied".
  for (char& c : said)
    if (c == '\r' || c == '\n') c = ' ';
  while (!said.empty() && (said.back() == ' ' || said.back() == '.')) said.pop_back();
  if (said.empty()) said = "system error " + std::to_string(code);
  return said;
}

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L".";
    // A truncated path returns the full buffer size, so n equal to 260 means retry with 520.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

bool names_a_device(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  const DWORD n =
      GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // Windows expands a device name such as NUL to \\.\NUL. When the path does not fit, n is the
  // size needed and the answer is false.
  return n > 0 && n < full.size() && std::wstring_view(full.data(), n).starts_with(L"\\\\.\\");
}

}  // namespace platform
