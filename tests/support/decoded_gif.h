// An animated GIF decoded by giflib and played as a viewer plays it: each
// frame's rectangle drawn over what the frames before left, its transparent
// pixels letting that show through.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// play refuses a GIF of any other size, so the frames' screens can be indexed with these
// constants.
inline constexpr int gif_width = 320;
inline constexpr int gif_height = 200;

// A colour as 0xRRGGBB.
using Colour = std::uint32_t;

struct GifFrame {
  std::vector<Colour> screen;  // the whole screen once this frame is drawn
  int delay = 0;               // in 1/100 s
  int left = 0, top = 0, width = 0, height = 0;
  bool local_colours = false;
  // Pixels are stored row by row, so at(1, 2) reads element 641. The coordinates are not checked
  // and must lie on the screen.
  Colour at(int x, int y) const { return screen[static_cast<std::size_t>(y * gif_width + x)]; }
};

struct DecodedGif {
  int width = 0, height = 0;
  bool loops = false;  // the NETSCAPE2.0 extension, looping for ever
  std::vector<Colour> global_colours;
  std::vector<GifFrame> frames;
  int total_delay() const {
    int total = 0;
    for (const auto& f : frames) total += f.delay;
    return total;
  }
};

// A missing map gives an empty list. Red 0x12, green 0x34 and blue 0x56 combine to 0x123456.
inline std::vector<Colour> colours_of(const ColorMapObject* map) {
  std::vector<Colour> colours;
  if (map == nullptr) return colours;
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType c = map->Colors[i];
    colours.push_back(Colour{c.Red} << 16 | Colour{c.Green} << 8 | c.Blue);
  }
  return colours;
}

// The frames of a GIF that giflib has slurped; nothing when it is no GIF of
// the screen's size or a frame lies outside it.
inline std::optional<DecodedGif> play(GifFileType* gif) {
  if (gif == nullptr) return std::nullopt;
  DecodedGif d;
  d.width = gif->SWidth;
  d.height = gif->SHeight;
  d.global_colours = colours_of(gif->SColorMap);
  // Kept across the frames, so pixels a frame does not draw retain their earlier colour.
  std::vector<Colour> screen(static_cast<std::size_t>(gif_width * gif_height), 0);
  bool fits = d.width == gif_width && d.height == gif_height;
  for (int i = 0; fits && i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // The name and the loop count are in successive blocks, so the loop stops one short of the
    // end. The count's two bytes being zero means endless looping.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
          next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0)
        d.loops = true;
    }
    const GifImageDesc& desc = image.ImageDesc;
    GraphicsControlBlock control{};
    // Set before the call below because a frame without a control block leaves this value alone;
    // the zero from initialisation would make colour 0 transparent.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    const auto colours = desc.ColorMap != nullptr ? colours_of(desc.ColorMap) : d.global_colours;
    // Checked before drawing, since the rectangle's position is used to index the screen.
    if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0 ||
        desc.Left + desc.Width > gif_width || desc.Top + desc.Height > gif_height) {
      fits = false;
      // Leaving the loop instead of returning lets the file be closed below.
      break;
    }
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[y * desc.Width + x];
        // Tested before the range check, so a transparent index need not have a colour in the map.
        if (index == control.TransparentColor) continue;
        if (index >= static_cast<int>(colours.size())) {
          fits = false;
          continue;
        }
        screen[static_cast<std::size_t>((desc.Top + y) * gif_width + desc.Left + x)] =
            colours[static_cast<std::size_t>(index)];
      }
    GifFrame f;
    // A copy, because the next frame draws on the same screen.
    f.screen = screen;
    f.delay = control.DelayTime;
    f.left = desc.Left, f.top = desc.Top, f.width = desc.Width, f.height = desc.Height;
    f.local_colours = desc.ColorMap != nullptr;
    d.frames.push_back(std::move(f));
  }
  int error = 0;
  DGifCloseFile(gif, &error);
  if (!fits) return std::nullopt;
  return d;
}

inline std::optional<DecodedGif> decode_gif_file(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  // play is not reached when slurping fails, so the file is closed here.
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return std::nullopt;
  }
  return play(gif);
}

// The bytes are only pointed to and must outlive the decoding.
struct GifBytes {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

inline int read_gif_bytes(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<GifBytes*>(gif->UserData);
  // Near the end only the remaining bytes are copied. The position never passes the size, so the
  // unsigned subtraction cannot wrap.
  const std::size_t n = std::min(static_cast<std::size_t>(length), in->bytes->size() - in->at);
  std::memcpy(out, in->bytes->data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

inline std::optional<DecodedGif> decode_gif(const std::vector<std::uint8_t>& bytes) {
  // giflib keeps a pointer to this local; both ways out below close the file before it goes.
  GifBytes in{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, read_gif_bytes, &error);
  if (gif == nullptr) return std::nullopt;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return std::nullopt;
  }
  return play(gif);
}

}  // namespace test_support
