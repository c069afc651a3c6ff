// Reading a console font from a file, plain or gzip-compressed (zlib), and
// finding the host's. Left out where the font arrives as bytes (the web page).
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <system_error>

#include "platform/psf_font.h"
#include "platform/psf_font_host.h"
#include "platform/setting_text.h"

namespace platform {
namespace {

// Console fonts are a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;
constexpr std::size_t kMaxChunk = std::size_t{1} << 20;

struct Error {
  std::string reason;
};

// gzread passes plain files through, so one path reads both.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, Error& error) {
  const auto system_reason = [](const char* what, int code) {
    return code != 0 ? std::string(what) + " (" + std::generic_category().message(code) + ")"
                     : std::string(what);
  };
  const int fd = open_font_file(path, error.reason);
  if (fd < 0) return false;
  errno = 0;
  gzFile file = gzdopen(fd, "rb");
  if (file == nullptr) {
    error.reason = system_reason("cannot open file", errno);
    close_font_file(fd);
    return false;
  }
  // Chunks that grow with the file: a console font fits the first, and only
  // that much memory is cleared and touched.
  std::size_t chunk = 8 * 1024;
  bytes.clear();
  while (error.reason.empty()) {
    const std::size_t used = bytes.size();
    if (used > kMaxFileBytes) {
      error.reason = "file too large";
      break;
    }
    bytes.resize(used + chunk);
    errno = 0;
    const int got = gzread(file, bytes.data() + used, static_cast<unsigned>(chunk));
    const int saved_errno = errno;
    chunk = std::min(chunk * 2, kMaxChunk);
    bytes.resize(used + static_cast<std::size_t>(got > 0 ? got : 0));
    int code = Z_OK;
    gzerror(file, &code);
    if (code == Z_BUF_ERROR) {
      error.reason = "truncated file";  // compressed stream cut short
    } else if (code == Z_ERRNO) {
      error.reason = system_reason("cannot read file", saved_errno);
    } else if (code != Z_OK || got < 0) {
      error.reason = "corrupt compressed data";
    } else if (got == 0 || gzeof(file)) {
      break;  // a read that came up short at the end: no need to ask again
    }
  }
  gzclose(file);
  bytes.shrink_to_fit();  // an exact fit lets AddressSanitizer see any read past the end
  return error.reason.empty();
}

}  // namespace

FontLoad load_psf_font(const std::string& path) {
  Error error;
  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, bytes, error)) {
    FontLoad result;
    result.error = error.reason;
    return result;
  }
  return read_psf_font(bytes);
}

FontLoad find_platform_font(const char* kaldren_font_env) {
  std::string path;
  if (kaldren_font_env != nullptr && kaldren_font_env[0] != '\0') {
    path = kaldren_font_env;
  } else {
    const auto candidates = default_font_paths();
    path = candidates.front();  // named in the error when none exists
    for (const auto& candidate : candidates) {
      if (font_file_exists(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  FontLoad result = load_psf_font(path);
  if (!result.font) {
    result.error = "kaldren: cannot use font " + setting_text(path) + ": " + result.error + " (" +
                   font_install_hint() + ")";
  }
  return result;
}

}  // namespace platform
