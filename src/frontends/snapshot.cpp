/*
 * Turns the adapter's pixels and current palette into a 16-colour PNG in memory, then passes the
 * bytes to a file writer. Encoding ends before the target is written, so a libpng error produces
 * no partial file. Such an error jumps back into encode, which returns nothing, and the callers
 * turn that into a reason.
 */
#include "frontends/snapshot.h"

#include <png.h>

#include <cstdint>
#include <vector>

#include "frontends/careful_write.h"
#include "platform/platform.h"

namespace frontends {

namespace {

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on each return from encode, the one after a libpng error included, and copes with
  // pointers still null.
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// libpng requires its error handler not to return, so this jumps to the setjmp in encode; the
// message is dropped.
[[noreturn]] void png_failed(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

// The PNG file's bytes, or nothing if libpng failed.
std::optional<std::vector<std::uint8_t>> encode(const platform::VideoAdapter& video,
                                                PngOptions options) {
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
  if (w.png == nullptr) return std::nullopt;
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) return std::nullopt;

  std::vector<png_byte> rows(platform::surface_height * (platform::surface_width / 2));
  for (int y = 0; y < platform::surface_height; ++y)
    for (int x = 0; x < platform::surface_width; x += 2) {
      const auto* p = &video.pixels[static_cast<std::size_t>(y * platform::surface_width + x)];
      // The left pixel goes in the high four bits, as PNG orders them: colours 1 and 14 give 0x1E.
      // The cast and the mask drop anything above four bits.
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

  std::vector<std::uint8_t> bytes;
  // The buffers are all built above this line, because a jump back here runs no destructors for
  // objects created after it.
  if (setjmp(png_jmpbuf(w.png))) return std::nullopt;
  png_set_write_fn(w.png, &bytes, append_bytes, nullptr);
  png_set_IHDR(w.png, w.info, platform::surface_width, platform::surface_height, 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(w.png, w.info, palette, 16);
  // With 6 pixels to the unit across and 5 down, 320×200 measures 53.3 by 40 units, which is 4:3.
  if (options.pixel_aspect) png_set_pHYs(w.png, w.info, 6, 5, PNG_RESOLUTION_UNKNOWN);
  png_set_rows(w.png, w.info, row_pointers.data());
  png_write_png(w.png, w.info, PNG_TRANSFORM_IDENTITY, nullptr);
  return bytes;
}

}  // namespace

std::optional<std::string> write_snapshot(const platform::VideoAdapter& video,
                                          const std::string& path, PngOptions options) {
  const auto bytes = encode(video, options);
  if (!bytes) return std::string("cannot encode the image");
  return write_file_carefully(path, *bytes);
}

std::optional<std::string> check_snapshot_path(const std::string& path) {
  return check_write_target(path);
}

std::string snapshot_failure_line(const std::string& path, const std::string& reason) {
  return "kaldren: cannot write snapshot " + platform::setting_text(path) + ": " + reason;
}

Screenshot write_screenshot(const platform::VideoAdapter& video, const std::string& folder,
                            std::time_t when) {
  // The pixel aspect is always written here, while write_snapshot leaves it to its caller, off by
  // default.
  const auto bytes = encode(video, {.pixel_aspect = true});
  if (!bytes) return {stamped_name(folder, when, "png"), "cannot encode the image"};
  return write_stamped_file(*bytes, folder, when, "png");
}

}  // namespace frontends
