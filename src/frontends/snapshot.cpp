#include "frontends/snapshot.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace frontends {

namespace {

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

[[noreturn]] void png_failed(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Encodes into an open file; false if libpng or the file failed.
bool encode(FILE* file, const platform::VideoAdapter& video, PngOptions options) {
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
  if (w.png == nullptr) return false;
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) return false;

  std::vector<png_byte> rows(platform::surface_height * (platform::surface_width / 2));
  for (int y = 0; y < platform::surface_height; ++y)
    for (int x = 0; x < platform::surface_width; x += 2) {
      const auto* p = &video.pixels[static_cast<std::size_t>(y * platform::surface_width + x)];
      rows[static_cast<std::size_t>(y * (platform::surface_width / 2) + x / 2)] =
          static_cast<png_byte>((p[0] << 4) | (p[1] & 0x0F));
    }
  std::vector<png_bytep> row_pointers(platform::surface_height);
  for (int y = 0; y < platform::surface_height; ++y)
    row_pointers[static_cast<std::size_t>(y)] =
        &rows[static_cast<std::size_t>(y * (platform::surface_width / 2))];
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const auto c = platform::rgbi_colour(video.palette[static_cast<std::size_t>(i)]);
    palette[i] = {c.r, c.g, c.b};
  }

  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, file);
  png_set_IHDR(w.png, w.info, platform::surface_width, platform::surface_height, 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(w.png, w.info, palette, 16);
  if (options.pixel_aspect) png_set_pHYs(w.png, w.info, 6, 5, PNG_RESOLUTION_UNKNOWN);
  png_set_rows(w.png, w.info, row_pointers.data());
  png_write_png(w.png, w.info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> write_snapshot(const platform::VideoAdapter& video,
                                          const std::string& path, PngOptions options) {
  if (path.empty()) return std::string("empty file name");
  // Written beside the target and renamed over it, so a failure leaves no
  // half-written file under the requested name.
  std::string temp = folder_of(path) + "/.kaldren-snapshot-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::string(std::strerror(errno));
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int e = errno;
    close(fd);
    unlink(temp.c_str());
    return std::string(std::strerror(e));
  }
  errno = 0;
  bool ok = encode(file, video, options);
  int error = errno;
  if (std::fflush(file) != 0 || fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return std::string(error != 0 ? std::strerror(error) : "cannot encode the image");
  }
  // mkstemp makes the file private; a snapshot is an ordinary file.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(path.c_str(), 0666 & ~mask);
  return std::nullopt;
}

}  // namespace frontends
