// The recording on a clock of the test's own: which looks become frames,
// their delays, and what each frame shows once giflib's decoder has played it.
#include "frontends/screen_recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "frontends/recording_front_end.h"
#include "support/decoded_gif.h"
#include "support/test_machine.h"

namespace frontends {
namespace {

using namespace std::chrono_literals;
using Clock = ScreenRecording::Clock;
using Moment = ScreenRecording::Moment;
using test_support::Colour;
using test_support::DecodedGif;

Clock::time_point at(std::chrono::microseconds t) {
  return Clock::time_point{} + t;
}

// The screen as the snapshot's palette shows it.
std::vector<Colour> shown(const platform::VideoAdapter& video) {
  std::vector<Colour> screen;
  for (const std::uint8_t p : video.pixels) {
    const platform::Rgb c = platform::rgbi_colour(video.palette[p & 0x0F]);
    screen.push_back(Colour{c.r} << 16 | Colour{c.g} << 8 | c.b);
  }
  return screen;
}

void set(platform::VideoAdapter& video, int x, int y, std::uint8_t colour) {
  video.pixels[static_cast<std::size_t>(y * platform::surface_width + x)] = colour;
}

DecodedGif decoded(ScreenRecording& recording, const platform::VideoAdapter& video,
                   Clock::time_point end) {
  const auto bytes = recording.finish(video, end);
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return {};
  const auto gif = test_support::decode_gif(*bytes);
  EXPECT_TRUE(gif.has_value()) << "giflib cannot read it";
  return gif.value_or(DecodedGif{});
}

std::vector<int> delays_of(const DecodedGif& gif) {
  std::vector<int> delays;
  for (const auto& f : gif.frames) delays.push_back(f.delay);
  return delays;
}

struct Look {
  std::chrono::microseconds when;
  Moment moment = Moment::any;
};

struct DelayCase {
  const char* name;
  std::vector<Look> looks;  // each after a change of its own; the first is the first screen
  std::chrono::microseconds end;
  std::vector<int> delays;  // the last one is the final screen's hold
};

void PrintTo(const DelayCase& c, std::ostream* os) {
  *os << c.name;
}

const DelayCase delay_cases[] = {
    {"EveryTenthOfASecond", {{0ms}, {100ms}, {200ms}, {300ms}}, 300ms, {10, 10, 10, 200}},
    // 4.33, 8.66, 12.99 hundredths in all: each rounded as the total goes.
    {"RemaindersCarried", {{0us}, {43'300us}, {86'600us}, {129'900us}}, 129'900us, {4, 5, 4, 200}},
    {"AStillStretchCutTo2s", {{0ms}, {100ms}, {10s}, {10'100ms}}, 10'100ms, {10, 200, 10, 200}},
    // Looks at 10 and 20 ms come too soon after 0: their changes wait for 30.
    {"ChangesFasterThanFramesMerged",
     {{0ms}, {10ms}, {20ms}, {30ms}, {40ms}, {50ms}, {60ms}, {70ms}},
     100ms,
     {3, 3, 4, 200}},
    // Each read of input is a frame, however soon; the shortest delay they get
    // is paid back by the next frame, so that the total stays true.
    {"InputReadsEachAFrame",
     {{0ms}, {1ms, Moment::input}, {2ms, Moment::input}, {3ms, Moment::input}, {100ms}},
     100ms,
     {2, 2, 2, 4, 200}},
    // What the program did with its input is the next look's frame.
    {"TheLookAfterInputCounts",
     {{0ms}, {40ms, Moment::input}, {41ms}, {42ms}},
     50ms,
     {4, 2, 2, 200}},
};

class RecordingDelays : public testing::TestWithParam<DelayCase> {};

TEST_P(RecordingDelays, AreAsTheScreenStayedAndTheLastFrameIsTheEnd) {
  const DelayCase& c = GetParam();
  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_graphics_mode);
  ScreenRecording recording;
  int x = 0;
  for (const Look& look : c.looks) {
    set(video, x++, 10, 14);
    recording.look(video, at(look.when), look.moment);
  }
  const DecodedGif gif = decoded(recording, video, at(c.end));
  EXPECT_EQ(delays_of(gif), c.delays);
  ASSERT_FALSE(gif.frames.empty());
  EXPECT_EQ(gif.frames.back().screen, shown(video)) << "every change is in the last frame";
}

INSTANTIATE_TEST_SUITE_P(ScreenRecording, RecordingDelays, testing::ValuesIn(delay_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Screens a tenth of a second apart, each a frame of its own.
class Screens {
 public:
  Screens() { platform::set_video_mode(video, platform::bios_graphics_mode); }
  // Looks at the screen; a frame is expected when it shows something new.
  void look(bool new_frame = true) {
    recording.look(video, at(std::chrono::milliseconds(100 * looks++)));
    if (new_frame) expected.push_back(shown(video));
  }
  DecodedGif finish() {
    return decoded(recording, video, at(std::chrono::milliseconds(100 * looks)));
  }

  platform::VideoAdapter video;
  ScreenRecording recording;
  std::vector<std::vector<Colour>> expected;
  int looks = 0;
};

TEST(ScreenRecording, EachFrameShowsTheScreenInItsPalettesColours) {
  Screens s;
  s.look();
  set(s.video, 3, 4, 9);
  set(s.video, 115, 50, 5);
  s.look();
  // A colour changed where no pixel shows it, and an index changed for one of
  // the same colour: nothing to see.
  platform::set_palette_entry(s.video, 7, 0x01);
  s.look(false);
  platform::set_palette_entry(s.video, 7, s.video.palette[9]);
  set(s.video, 3, 4, 7);
  s.look(false);
  // A colour changed where a pixel shows it: the frame has colours of its own.
  platform::set_palette_entry(s.video, 5, 0x3F);
  s.look();
  // Every colour at once: no index is left free for the pixels that stay.
  for (std::uint8_t c = 0; c < 16; ++c)
    set(s.video, 100 + c, 50, static_cast<std::uint8_t>(15 - c));
  set(s.video, 100, 60, 2);
  s.look();
  platform::load_palette(s.video, platform::default_palette, 0);
  s.look();

  const DecodedGif gif = s.finish();
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  EXPECT_TRUE(gif.loops);
  ASSERT_EQ(gif.frames.size(), s.expected.size());
  for (std::size_t k = 0; k < gif.frames.size(); ++k)
    EXPECT_EQ(gif.frames[k].screen, s.expected[k]) << "frame " << k;
  EXPECT_TRUE(gif.frames[2].local_colours) << "the palette changed";
  EXPECT_FALSE(gif.frames[4].local_colours) << "back to the first palette";
  std::vector<Colour> palette;
  for (const std::uint8_t value : platform::default_palette) {
    const platform::Rgb c = platform::rgbi_colour(value);
    palette.push_back(Colour{c.r} << 16 | Colour{c.g} << 8 | c.b);
  }
  EXPECT_EQ(gif.global_colours, palette);
}

struct RectangleCase {
  const char* name;
  std::vector<std::array<int, 3>> writes;  // x, y, colour, in order
  int left, top, width, height;            // of the second frame; 0 wide: none
};

void PrintTo(const RectangleCase& c, std::ostream* os) {
  *os << c.name;
}

const RectangleCase rectangle_cases[] = {
    {"OnePixel", {{10, 20, 5}}, 10, 20, 1, 1},
    {"TwoCorners", {{5, 6, 1}, {300, 150, 2}}, 5, 6, 296, 145},
    {"TheWholeScreen", {{0, 0, 1}, {319, 199, 1}}, 0, 0, 320, 200},
    {"ChangedAndChangedBack", {{40, 40, 3}, {40, 40, 0}}, 0, 0, 0, 0},
    {"OneStaysChanged", {{40, 40, 3}, {40, 40, 0}, {41, 42, 3}}, 41, 42, 1, 1},
};

class RecordingRectangle : public testing::TestWithParam<RectangleCase> {};

TEST_P(RecordingRectangle, IsWhatChangedSinceTheFrameBefore) {
  const RectangleCase& c = GetParam();
  Screens s;
  s.look();
  for (const auto& [x, y, colour] : c.writes) set(s.video, x, y, static_cast<std::uint8_t>(colour));
  s.look(c.width > 0);
  const DecodedGif gif = s.finish();
  ASSERT_EQ(gif.frames.size(), s.expected.size());
  EXPECT_EQ(gif.frames.front().width * gif.frames.front().height, 320 * 200)
      << "the first frame is the whole screen";
  if (c.width == 0) return;
  const auto& f = gif.frames[1];
  EXPECT_EQ((std::array{f.left, f.top, f.width, f.height}),
            (std::array{c.left, c.top, c.width, c.height}));
  EXPECT_EQ(f.screen, s.expected[1]);
}

INSTANTIATE_TEST_SUITE_P(ScreenRecording, RecordingRectangle, testing::ValuesIn(rectangle_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The front end's clock, moved by the test.
Clock::time_point front_end_time{};
Clock::time_point front_end_now() {
  return front_end_time;
}

TEST(RecordingFrontEnd, ForwardsEverythingAndLooksWhereThePlatformShowsOrWaits) {
  test_support::ScriptedFrontEnd shown_on;
  shown_on.keyboard_attached = true;
  shown_on.script.push_back({'a', 0x1E});
  ScreenRecording recording;
  RecordingFrontEnd front_end(shown_on, recording, front_end_now);
  platform::MemoryStreams memory;
  memory.input = "7";
  platform::Pc pc;
  RecordingStreams streams(memory, pc.video, recording, front_end_now);
  platform::set_video_mode(pc.video, platform::bios_graphics_mode);
  std::vector<std::vector<Colour>> expected;

  front_end_time = at(0ms);
  platform::attach_front_end(pc, &front_end);
  expected.push_back(shown(pc.video));
  set(pc.video, 1, 1, 4);
  front_end_time = at(100ms);
  front_end.pump(pc.keyboard, 0);
  expected.push_back(shown(pc.video));
  set(pc.video, 2, 2, 4);
  front_end_time = at(101ms);
  EXPECT_EQ(streams.read_byte(), '7');
  expected.push_back(shown(pc.video));
  front_end.bell();

  EXPECT_EQ(shown_on.presents, 1);
  EXPECT_EQ(shown_on.pumps, 1);
  EXPECT_EQ(shown_on.bells, 1);
  EXPECT_TRUE(front_end.has_keyboard());
  EXPECT_EQ(pc.keyboard.queue.size(), 1u) << "the key came through";
  EXPECT_EQ(streams.read_byte(), -1);

  const auto bytes = recording.finish(pc.video, at(200ms));
  ASSERT_TRUE(bytes);
  // Looks after the end change nothing.
  set(pc.video, 3, 3, 4);
  front_end.present(pc.video);
  EXPECT_EQ(recording.finish(pc.video, at(300ms)), std::nullopt);
  const auto gif = test_support::decode_gif(*bytes);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->frames.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_EQ(gif->frames[k].screen, expected[k]) << "frame " << k;
}

}  // namespace
}  // namespace frontends
