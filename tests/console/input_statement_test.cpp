/*
 * Runs the input statement from redirected bytes through to the stored variable, then reads the
 * mode 7 screen back to check what the user sees. The calls go in the order input_values,
 * input_to_single, input_end. The cursor starts on row 4, so the expected rows are counted from
 * there.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/console.h"
#include "support/mode_7_screen.h"
#include "support/test_machine.h"

namespace {

constexpr std::array<std::uint8_t, 4> one_single{0x02, 0x00, 0x00, 0x04};

struct InputTest : testing::Test {
  test_support::TestMachine m;
  screen::ScreenState s;
  console::KeySource keys;
  console::InputStatement statement;

  void SetUp() override {
    test_support::select_mode_7(s, m);
    s.text_cursor = {4, 1};
  }

  // Redirected input, the screen as the console: the rows show what a user sees.
  float enter(const std::string& bytes, float previous = 99) {
    m.redirect(true, false);
    m.streams.input = bytes;
    // Rewound so that one test can call enter several times.
    m.streams.input_position = 0;
    // Starts at a value the tests do not enter, so a variable left unwritten shows up.
    float variable = previous;
    console::input_values(s, keys, m.frame, statement, "", one_single);
    console::input_to_single(statement, variable);
    console::input_end(statement);
    return variable;
  }

  // The characters a row shows, read back through the font.
  std::string row_text(int row) const {
    std::string text;
    for (int column = 1; column <= 40; ++column) {
      // A cell that matches no glyph also reads as a question mark.
      char shown = '?';
      for (int c = 0; c < 256; ++c) {
        bool match = true;
        for (int y = 0; y < 8 && match; ++y)
          for (int x = 0; x < 8 && match; ++x) {
            // The top bit of a glyph byte is the leftmost pixel. Any colour but 0 counts as set,
            // so the foreground colour does not matter.
            const bool set =
                m.font.glyphs[static_cast<std::size_t>(c)][static_cast<std::size_t>(y)] &
                (0x80 >> x);
            match = (m.pixel((column - 1) * 8 + x, (row - 1) * 8 + y) != 0) == set;
          }
        if (match) {
          // Code 0 is tried before the space, so a blank cell may match it first; it is turned
          // into a space for the trimming below.
          shown = c == 0 ? ' ' : static_cast<char>(c);
          break;
        }
      }
      text.push_back(shown);
    }
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
  }
};

TEST_F(InputTest, AnAcceptedLineEndsBelowTheEntry) {
  EXPECT_EQ(enter("1428\r"), 1428.0f);
  EXPECT_EQ(row_text(4), "? 1428");
  EXPECT_EQ(s.text_cursor, (screen::TextPosition{5, 1}));
}

// Starting at row 4, "abc" is simply refused, while 1E39 gets an extra row naming its error before
// the prompt returns. The last entry is therefore on row 11.
TEST_F(InputTest, RefusalsLeaveAnEmptyRowAndAskAgain) {
  EXPECT_EQ(enter("abc\r1E39\r7\r"), 7.0f);
  const std::vector<std::string> rows = {"? abc", "",         "Redo from start", "? 1E39",
                                         "",      "Overflow", "Redo from start", "? 7"};
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(row_text(4 + static_cast<int>(i)), rows[i]);
}

TEST_F(InputTest, TypeMismatchIsShownBeforeRedo) {
  EXPECT_EQ(enter("1.5%\r12%\r"), 12.0f);
  EXPECT_EQ(row_text(6), "Type mismatch");
  EXPECT_EQ(row_text(7), "Redo from start");
}

TEST_F(InputTest, MalformedLinesAreRefusedAndLeaveTheVariable) {
  for (const char* line : {"12x", "12,", "1,2", "1.2.3", "--5", "abc", "1E39", "40000%"}) {
    SetUp();
    // The refused line, then the end of input: the variable never changes.
    m.redirect(true, true);
    // Output is redirected too in this test, so the message is looked for in the stream and not on
    // the screen.
    m.streams.input = std::string(line) + "\r";
    m.streams.input_position = 0;
    m.streams.output.clear();
    float variable = 99;
    m.frame.error_trap = false;
    EXPECT_THROW(
        {
          console::input_values(s, keys, m.frame, statement, "", one_single);
          console::input_to_single(statement, variable);
        },
        frame::RunEnded)
        << line;
    EXPECT_EQ(variable, 99.0f) << line;
    EXPECT_NE(m.streams.output.find("Redo from start"), std::string::npos) << line;
  }
}

TEST_F(InputTest, EmptyAndBlankEntriesGiveZero) {
  for (const char* line : {"\r", "   \r", ".\r", "-\r", "E5\r", " 1 4 2 8 \r"}) {
    SetUp();
    // Only the entry with digits 1 4 2 8 contains a 1; the others have no digits before any
    // exponent and give zero.
    const float expected = std::string(line).find('1') != std::string::npos ? 1428.0f : 0.0f;
    EXPECT_EQ(enter(line), expected) << line;
  }
}

// The 38 dashes fill columns 1 to 38, and the question mark and its space take 39 and 40. The row
// is then full, so the 5 lands at the start of row 5.
TEST_F(InputTest, APromptEndingInColumn40StartsTheEntryOnTheNextRow) {
  s.text_cursor = {4, 1};
  m.redirect(true, false);
  m.streams.input = "5\r";
  float v = 0;
  console::input_values(s, keys, m.frame, statement, std::string(38, '-'), one_single);
  console::input_to_single(statement, v);
  EXPECT_EQ(v, 5.0f);
  EXPECT_EQ(row_text(4), std::string(38, '-') + "?");
  EXPECT_EQ(row_text(5), "5");
}

TEST_F(InputTest, FlagsLeaveOutTheQuestionMarkAndTheNewLine) {
  // Differs from one_single in the third byte alone, 03h in place of 00h. The entry then follows
  // the prompt directly as "N3", and the cursor stays on row 4 afterwards.
  constexpr std::array<std::uint8_t, 4> quiet{0x02, 0x00, 0x03, 0x04};
  m.redirect(true, false);
  m.streams.input = "3\r";
  float v = 0;
  console::input_values(s, keys, m.frame, statement, "N", quiet);
  console::input_to_single(statement, v);
  EXPECT_EQ(v, 3.0f);
  EXPECT_EQ(row_text(4), "N3");
  EXPECT_EQ(s.text_cursor.row, 4);
}

}  // namespace
