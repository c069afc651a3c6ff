#include "frontends/screen_recording.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

namespace frontends {

namespace {

constexpr int width = platform::surface_width;
constexpr int height = platform::surface_height;

using Pixels = std::array<std::uint8_t, width * height>;
using Colours = std::array<platform::Rgb, 16>;

// The screen as the recording compares it: colour indices and the colours
// the palette shows them in.
struct RecordedScreen {
  Pixels pixels{};
  Colours colours{};
};

// Viewers take this application extension to mean: loop for ever.
constexpr GifByteType loop_application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
constexpr GifByteType loop_for_ever[] = {1, 0, 0};

std::uint32_t packed(platform::Rgb c) {
  return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

bool same_colours(const Colours& a, const Colours& b) {
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](platform::Rgb x, platform::Rgb y) { return packed(x) == packed(y); });
}

Colours colours_of(const platform::VideoAdapter& video) {
  Colours colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = platform::rgbi_colour(video.palette[i]);
  return colours;
}

// What pixel i shows.
std::uint32_t shown(const Pixels& pixels, const Colours& colours, std::size_t i) {
  return packed(colours[pixels[i] & 0x0F]);
}

struct Rectangle {
  int left = width, top = height, right = -1, bottom = -1;  // inclusive
  bool empty() const { return right < 0; }
  void add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

Rectangle changed_between(const RecordedScreen& before, const Pixels& pixels,
                          const Colours& colours) {
  Rectangle r;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto i = static_cast<std::size_t>(y * width + x);
      if (shown(before.pixels, before.colours, i) != shown(pixels, colours, i)) r.add(x, y);
    }
  return r;
}

int append_bytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  try {
    bytes->insert(bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    return 0;  // giflib's write error
  }
  return length;
}

class ColourMap {
 public:
  explicit ColourMap(const Colours& colours) {
    GifColorType entries[16];
    for (std::size_t i = 0; i < colours.size(); ++i)
      entries[i] = {colours[i].r, colours[i].g, colours[i].b};
    map_ = GifMakeMapObject(16, entries);
  }
  ~ColourMap() { GifFreeMapObject(map_); }
  ColourMap(const ColourMap&) = delete;
  ColourMap& operator=(const ColourMap&) = delete;
  const ColorMapObject* get() const { return map_; }

 private:
  ColorMapObject* map_ = nullptr;
};

}  // namespace

struct ScreenRecording::Encoder {
  std::vector<std::uint8_t> bytes;
  GifFileType* gif = nullptr;
  Colours global_colours{};
  bool failed = false;
  RecordedScreen written;  // what the GIF shows after its last frame so far
  RecordedScreen latest;   // shown since latest_time_, not written yet

  ~Encoder() {
    int error = 0;
    if (gif != nullptr) EGifCloseFile(gif, &error);
  }

  // The header: the screen, the first frame's palette for all frames that
  // keep it, and the loop.
  bool open(const Colours& colours) {
    int error = 0;
    gif = EGifOpen(&bytes, append_bytes, &error);
    if (gif == nullptr) return false;
    EGifSetGifVersion(gif, true);
    global_colours = colours;
    const ColourMap map(colours);
    return map.get() != nullptr &&
           EGifPutScreenDesc(gif, width, height, 8, 0, map.get()) == GIF_OK &&
           EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loop_application, loop_application) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loop_for_ever, loop_for_ever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
  }

  // The changed rectangle of the latest screen over the written one; the
  // pixels in it that did not change are transparent where a colour index is
  // left free for that.
  bool put_frame(bool first, int delay) {
    const RecordedScreen& before = written;
    const RecordedScreen& after = latest;
    Rectangle r;
    if (first) {
      r.add(0, 0), r.add(width - 1, height - 1);
    } else {
      r = changed_between(before, after.pixels, after.colours);
      if (r.empty()) r.add(0, 0);  // a frame must have a pixel
    }
    const int w = r.right - r.left + 1;
    const int h = r.bottom - r.top + 1;
    std::vector<bool> changed(static_cast<std::size_t>(w * h), true);
    std::array<bool, 16> used{};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto i = static_cast<std::size_t>((r.top + y) * width + r.left + x);
        const auto at = static_cast<std::size_t>(y * w + x);
        if (!first)
          changed[at] =
              shown(before.pixels, before.colours, i) != shown(after.pixels, after.colours, i);
        if (changed[at]) used[after.pixels[i] & 0x0F] = true;
      }
    const auto free_index = std::find(used.begin(), used.end(), false);
    const int transparent =
        first || free_index == used.end() ? NO_TRANSPARENT_COLOR : int(free_index - used.begin());
    std::vector<GifPixelType> raster(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto i = static_cast<std::size_t>((r.top + y) * width + r.left + x);
        const auto at = static_cast<std::size_t>(y * w + x);
        raster[at] = changed[at] || transparent < 0 ? after.pixels[i] & 0x0F
                                                    : static_cast<GifPixelType>(transparent);
      }

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    const bool own_colours = !same_colours(after.colours, global_colours);
    const ColourMap local(after.colours);
    if (own_colours && local.get() == nullptr) return false;
    // giflib keeps a copy of the last frame's own colours and drops it
    // unfreed at a frame without.
    if (!own_colours && gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
               GIF_OK &&
           EGifPutImageDesc(gif, r.left, r.top, w, h, false, own_colours ? local.get() : nullptr) ==
               GIF_OK &&
           EGifPutLine(gif, raster.data(), w * h) == GIF_OK;
  }

  bool close() {
    int error = 0;
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    gif = nullptr;
    return closed;
  }
};

ScreenRecording::ScreenRecording() : encoder_(std::make_unique<Encoder>()) {}
ScreenRecording::~ScreenRecording() = default;

void ScreenRecording::look(const platform::VideoAdapter& video, Clock::time_point now,
                           Moment moment) {
  if (finished_) return;
  RecordedScreen& latest = encoder_->latest;
  if (!started_) {
    latest.pixels = video.pixels;
    latest.colours = colours_of(video);
    latest_time_ = last_look_ = now;
    started_ = true;
    return;
  }
  if (moment == Moment::any && !input_read_ && now - last_look_ < recording_frame_interval) return;
  input_read_ = moment == Moment::input;
  last_look_ = now;
  const auto colours = colours_of(video);
  if (video.pixels == latest.pixels && same_colours(colours, latest.colours)) return;
  if (!changed_between(latest, video.pixels, colours).empty()) {
    // The screen held until now, stills cut short, rounded as the total goes
    // so that the delays add up to the time that passed.
    const auto held = std::clamp<Clock::duration>(now - latest_time_, Clock::duration::zero(),
                                                  recording_longest_still);
    elapsed_ += held;
    const long due = std::chrono::round<std::chrono::duration<long, std::centi>>(elapsed_).count();
    const long delay = std::max<long>(due - delays_written_, recording_shortest_delay);
    delays_written_ += delay;
    write_frame(static_cast<int>(delay));
    latest_time_ = now;
  }
  // Where only indices changed for others of the same colours, or colours no
  // pixel shows, there was nothing to see and nothing to write.
  latest.pixels = video.pixels;
  latest.colours = colours;
}

std::optional<std::vector<std::uint8_t>> ScreenRecording::finish(
    const platform::VideoAdapter& video, Clock::time_point now) {
  if (finished_) return std::nullopt;
  look(video, now, Moment::input);
  return finish();
}

std::optional<std::vector<std::uint8_t>> ScreenRecording::finish() {
  if (finished_ || !started_) return std::nullopt;
  finished_ = true;
  write_frame(static_cast<int>(recording_longest_still.count() * 100));
  Encoder& e = *encoder_;
  if (e.gif == nullptr || !e.close()) e.failed = true;
  if (e.failed) return std::nullopt;
  return std::move(e.bytes);
}

void ScreenRecording::write_frame(int delay) {
  Encoder& e = *encoder_;
  if (e.failed) return;
  const bool first = frames_written_ == 0;
  if ((first && !e.open(e.latest.colours)) || !e.put_frame(first, delay)) {
    e.failed = true;
    return;
  }
  e.written = e.latest;
  ++frames_written_;
}

}  // namespace frontends
