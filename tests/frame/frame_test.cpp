/*
 * Drives the frame on a simulated machine and checks how a run starts, fails and ends. A test
 * usually builds a TestMachine, redirects its handles so that text is collected in streams.output,
 * and then either raises an error directly, with run_to_end catching the RunEnded that results, or
 * goes through program_start, which returns the exit code itself. Tests of the host's own checks
 * call install_host_slots first, because slots left empty do nothing. The last part, built for
 * x86-64 alone, raises real processor faults in a program body and expects them back as run-time
 * errors.
 */
#include "frame/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/host_startup.h"
#include "support/test_machine.h"

namespace {

using test_support::TestMachine;

// Runs f to the end of the run; returns the exit code the run ended with.
template <class F>
int run_to_end(F&& f) {
  // f has to leave by throwing RunEnded. A plain return falls through to the failure below, and an
  // exception of another type passes on to the test framework.
  try {
    f();
  } catch (const frame::RunEnded& ended) {
    return ended.exit_code;
  }
  // ADD_FAILURE records the failure but does not leave the function, so a value is still needed;
  // -1 differs from the 0 that the callers expect.
  ADD_FAILURE() << "the run did not end";
  return -1;
}

struct ReportCase {
  std::uint16_t number;
  // Printed as four upper-case hexadecimal digits each, leading zero kept: 0x0ABC and 0xDEF0 give
  // 0ABC:DEF0.
  std::uint16_t segment, offset;
  const char* expected;
};

class ReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, IsWrittenByteForByte) {
  const auto& c = GetParam();
  TestMachine m;
  // With the handles redirected the close prompt is left out, so the output holds the report alone
  // and can be compared whole.
  m.redirect(true, true);
  m.frame.code_segment = c.segment;
  m.frame.call_site = c.offset;
  // The exit code is 0 even after an error; which error it was can be read from error_code alone.
  EXPECT_EQ(run_to_end([&] { frame::raise_runtime_error(m.frame, c.number); }), 0);
  EXPECT_EQ(m.streams.output, c.expected);
  EXPECT_EQ(m.frame.error_code, c.number);
}

// The last case sets a segment and offset too, yet its text has neither module nor address: the
// start-up failure is reported by its message only.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportTest,
    testing::Values(
        ReportCase{5, 0x1F6A, 0x0037,
                   "\r\nIllegal function call in module KALDREN  at address 1F6A:0037\r\n"},
        ReportCase{62, 0x0ABC, 0xDEF0,
                   "\r\nInput past end of file in module KALDREN  at address 0ABC:DEF0\r\n"},
        ReportCase{frame::startup_failure_code, 0x1F6A, 0x0037,
                   "\r\nRequires DOS 2.10 or later\r\n"}));

TEST(ErrorTrap, DivertsTheErrorWithoutReportOrEnd) {
  TestMachine m;
  m.redirect(true, true);
  // The trap hands the number to its caller. Setting error_code and writing the report belong to
  // ending the run, so neither may have happened here.
  EXPECT_EQ(test_support::trapped_error(m.frame, [&] { frame::raise_runtime_error(m.frame, 6); }),
            6);
  EXPECT_EQ(m.frame.error_code, 0);
  EXPECT_TRUE(m.streams.output.empty());
}

// The codes from 0x8000 up include the pieces of a report: error 5 reads as its own text, then "
// in ", "module ", the name, " at address " and the address.
TEST(Messages, CoverTheNumberedErrorsAndTheFrameTexts) {
  const std::vector<std::pair<std::uint16_t, const char*>> table = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {11, "Division by zero"},
      {13, "Type mismatch"},
      {16, "String formula too complex"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {57, "Device I/O error"},
      {62, "Input past end of file"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {0x8000, "Redo from start"},
      {0x8007, "Hit any key to return to system"},
      {0x8008, " in "},
      {0x800B, "module "},
      {0x800C, " at address "},
      {0x800D, "*Break*"},
      {0x9800, "Requires DOS 2.10 or later"}};
  for (const auto& [code, text] : table) EXPECT_EQ(frame::message_text(code), text) << code;
}

// Records the order in which the frame runs its slots.
struct Recorder {
  std::vector<std::string> calls;
  frame::Slot record(std::string name) {
    // The slot holds a pointer to this Recorder and its own copy of the name, so the Recorder must
    // stay in place until the termination slots have run.
    return [this, name] { calls.push_back(name); };
  }
};

void fill_all_slots(frame::Frame& f, Recorder& r) {
  // The position in this list is the slot number, so the names must keep the order of the start-up
  // slots and number at least startup_slot_count.
  const char* startup[] = {"host start",    "zero",     "floating point",
                           "host checks",   "keyboard", "display capture",
                           "console flags", "break off"};
  for (std::size_t i = 0; i < frame::startup_slot_count; ++i) f.startup[i] = r.record(startup[i]);
  f.termination[frame::slot_close_prompt] = r.record("close prompt");
  f.termination[frame::slot_display_restore] = r.record("display restore");
  f.termination[frame::slot_host_restore] = r.record("host restore");
}

TEST(ProgramStart, RunsTheSlotsInOrderAroundTheProgram) {
  TestMachine m;
  Recorder r;
  fill_all_slots(m.frame, r);
  // The close prompt slot is filled as well, but a run that ends without an error passes it by, so
  // its name is missing from the expected list.
  const int code =
      frame::program_start(m.frame, [&](frame::Frame&) { r.calls.push_back("program"); });
  EXPECT_EQ(code, 0);
  // The frame zeroes and sets the console flags itself; those slots stay unused.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"host start", "floating point", "host checks",
                                               "keyboard", "display capture", "break off",
                                               "program", "display restore", "host restore"}));
}

TEST(ProgramStart, AnErrorAddsTheClosePromptSlot) {
  TestMachine m;
  m.redirect(true, true);
  Recorder r;
  fill_all_slots(m.frame, r);
  const int code =
      frame::program_start(m.frame, [&](frame::Frame& f) { frame::raise_runtime_error(f, 5); });
  EXPECT_EQ(code, 0);
  // Only the last three calls are compared, since the start-up slots have recorded theirs before
  // the error.
  EXPECT_EQ(std::vector<std::string>(r.calls.end() - 3, r.calls.end()),
            (std::vector<std::string>{"close prompt", "display restore", "host restore"}));
}

TEST(ProgramStart, EmptySlotsDoNothing) {
  TestMachine m;
  bool ran = false;
  EXPECT_EQ(frame::program_start(m.frame, [&](frame::Frame&) { ran = true; }), 0);
  EXPECT_TRUE(ran);
}

TEST(ProgramStart, ZeroesTheVariableAreaBeforeFloatingPointSetUp) {
  TestMachine m;
  // A filler other than zero shows both what was cleared and what was left alone.
  m.data.fill(0xAA);
  std::array<std::uint8_t, 0x100> seen{};
  // The copy is taken inside the floating-point slot, because looking at the data after the run
  // would not prove that the clearing came first.
  m.frame.startup[frame::slot_floating_point] = [&] { seen = m.data; };
  frame::program_start(m.frame, [](frame::Frame&) {});
  // Offsets 0x30 to 0x5B, 44 bytes, must be zero; their neighbours 0x2F and 0x5C still hold 0xAA.
  // Had the slot never run, the zeros in seen would fail outside that range.
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], (i >= 0x30 && i < 0x5C) ? 0 : 0xAA) << "offset " << i;
}

TEST(ProgramStart, ConsoleFlagsFollowTheHandles) {
  for (const bool in : {false, true})
    for (const bool out : {false, true}) {
      TestMachine m;
      m.streams.stdin_console = !in;
      m.streams.stdout_console = !out;
      frame::program_start(m.frame, [](frame::Frame&) {});
      EXPECT_EQ(m.frame.console.stdin_redirected, in);
      EXPECT_EQ(m.frame.console.stdout_redirected, out);
    }
}

TEST(ProgramStart, FaultsBecomeTheirRunTimeErrors) {
  // Invalid operation and overflow share error 6; only division by zero has a number of its own.
  const std::pair<platform::FpFault, std::uint16_t> table[] = {
      {platform::FpFault::invalid_operation, 6},
      {platform::FpFault::division_by_zero, 11},
      {platform::FpFault::overflow, 6}};
  for (const auto& [fault, number] : table) {
    TestMachine m;
    m.redirect(true, true);
    frame::program_start(m.frame,
                         [f = fault](frame::Frame&) { throw platform::ArithmeticFault{f}; });
    EXPECT_EQ(m.frame.error_code, number);
  }
}

TEST(ClosePrompt, IsShownOnTheConsoleAndWaitsForOneKey) {
  TestMachine m;
  // The handles stay on the console here, so the prompt appears and needs a key; without this one
  // it would have nothing to read.
  m.type_text("x");
  EXPECT_EQ(run_to_end([&] { frame::raise_runtime_error(m.frame, 5); }), 0);
  EXPECT_TRUE(m.pc.keyboard.queue.empty());
  EXPECT_TRUE(m.front_end.script.empty()) << "the key was not consumed";
}

TEST(ClosePrompt, IsLeftOutWhenEitherHandleIsRedirected) {
  for (const auto& [in, out] : {std::pair{true, false}, std::pair{false, true}}) {
    TestMachine m;
    m.redirect(in, out);
    m.streams.input = "x";
    m.type_text("y");
    run_to_end([&] { frame::raise_runtime_error(m.frame, 5); });
    EXPECT_EQ(m.streams.output.find("Hit any key"), std::string::npos);
    // Neither source may be read: the redirected input stays at its start and the scripted key is
    // still waiting, whichever handle was redirected.
    EXPECT_EQ(m.streams.input_position, 0u);
    EXPECT_EQ(m.front_end.script.size(), 1u);
  }
}

TEST(ReportBreak, WritesBreakWithoutANewLineFirst) {
  TestMachine m;
  m.redirect(true, true);
  EXPECT_EQ(run_to_end([&] { frame::report_break(m.frame); }), 0);
  EXPECT_EQ(m.streams.output, "*Break*");
  EXPECT_EQ(m.frame.error_code, frame::break_code);
}

TEST(HostStart, VersionChecks) {
  struct Case {
    std::uint8_t major, minor;
    bool program_runs;
    const char* output;
  };
  // Major and minor are compared as numbers, so 2.9 is older than 2.10 (9 < 10). Version 1.0 ends
  // without any text, and a refused start still returns 0.
  const Case table[] = {{1, 0, false, ""},
                        {2, 0, false, "\r\nRequires DOS 2.10 or later\r\n"},
                        {2, 9, false, "\r\nRequires DOS 2.10 or later\r\n"},
                        {2, 10, true, ""},
                        {5, 0, true, ""}};
  for (const auto& c : table) {
    TestMachine m;
    m.redirect(true, true);
    m.pc.dos.version_major = c.major;
    m.pc.dos.version_minor = c.minor;
    frame::install_host_slots(m.frame);
    bool ran = false;
    EXPECT_EQ(frame::program_start(m.frame, [&](frame::Frame&) { ran = true; }), 0);
    EXPECT_EQ(ran, c.program_runs) << int(c.major) << "." << int(c.minor);
    EXPECT_EQ(m.streams.output, c.output);
  }
}

TEST(HostStart, BreakCheckingIsOffDuringTheRunAndBackAfter) {
  TestMachine m;
  m.redirect(true, true);
  m.pc.dos.break_checking = true;
  frame::install_host_slots(m.frame);
  // Starts as true so that a body that never ran fails the check below.
  bool during = true;
  frame::program_start(m.frame, [&](frame::Frame& f) {
    during = f.pc.dos.break_checking;
    frame::raise_runtime_error(f, 5);
  });
  EXPECT_FALSE(during);
  EXPECT_TRUE(m.pc.dos.break_checking);
}

// Whatever left the x87 otherwise before the error (a library, a fault
// signal's handler), the run goes on, or ends, with the control word in force.
TEST(HostStart, ARunTimeErrorPutsTheControlWordBack) {
  if (!platform::hold_x87_control()) GTEST_SKIP() << "no x87";
  for (const bool trapped : {true, false}) {
    TestMachine m;
    m.redirect(true, true);
    frame::install_host_slots(m.frame);
    std::uint16_t after = 0;
    frame::program_start(m.frame, [&](frame::Frame& f) {
      platform::load_x87_control(0x027F);
      if (trapped) {
        test_support::trapped_error(f, [&] { frame::raise_runtime_error(f, 5); });
        after = platform::x87_control_in_force();
      } else {
        // An untrapped error does not come back to this body, so the word is read in the host
        // restore slot, the last to run on the way out.
        f.termination[frame::slot_host_restore] = [&] { after = platform::x87_control_in_force(); };
        frame::raise_runtime_error(f, 5);
      }
    });
    EXPECT_EQ(after & platform::x87_control_fields,
              platform::x87_control_word & platform::x87_control_fields)
        << (trapped ? "trapped" : "reported");
    EXPECT_EQ(m.frame.host.fpu.path, platform::ArithmeticPath::hardware);
  }
}

TEST(HostStart, No87SelectsSoftwareAndWritesItsText) {
  struct Case {
    const char* entry;
    const char* output;
  };
  // The presence of the entry selects software arithmetic, whatever its value. Leading blanks are
  // dropped from the text, and if nothing remains no empty line is written.
  const Case table[] = {{"NO87=  hello", "hello\r\n"}, {"NO87=", ""}, {"NO87=   ", ""}};
  for (const auto& c : table) {
    TestMachine m;
    m.redirect(true, true);
    m.pc.dos.environment = {"PATH=/bin", c.entry};
    frame::install_host_slots(m.frame);
    frame::program_start(m.frame, [](frame::Frame&) {});
    EXPECT_EQ(m.streams.output, c.output);
    EXPECT_EQ(m.frame.host.fpu.path, platform::ArithmeticPath::software);
  }
}

}  // namespace

namespace {

#if defined(__x86_64__)
// An integer division by zero in the program's own code, as the processor
// faults on it (written in assembly so that no sanitizer intercepts it).
[[gnu::noinline]] int divide_by_zero() {
  int quotient = 0;
  int divisor = 0;
  // idivl divides the pair edx:eax, so cltd first extends the sign of 7 into edx. Naming edx as
  // clobbered also keeps the compiler from putting the divisor there.
  asm volatile("cltd\n\tidivl %2" : "=a"(quotient) : "a"(7), "r"(divisor) : "edx");
  return quotient;
}

TEST(FaultHandlers, ADivideFaultIsDivisionByZeroWithItsReport) {
  TestMachine m;
  m.redirect(true, true);
  m.frame.code_segment = 0x1F6A;
  const int code = frame::program_start(m.frame, [](frame::Frame& f) {
    // Set just before the fault, this offset must turn up in the report as 0123.
    f.call_site = 0x0123;
    divide_by_zero();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.frame.error_code, 11);
  EXPECT_EQ(m.streams.output, "\r\nDivision by zero in module KALDREN  at address 1F6A:0123\r\n");
}

std::uint16_t x87_control_word() {
  std::uint16_t word = 0;
  // fnstcw does not check for pending x87 exceptions first, so reading the word cannot raise one.
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

void set_x87_control_word(std::uint16_t word) {
  asm volatile("fldcw %0" : : "m"(word));
}

struct X87Fault {
  const char* what;
  // A function rather than a value, so that the arithmetic happens inside the program body, after
  // the faults are unmasked.
  long double (*operation)();
  std::uint16_t number;
};

// An operand the compiler cannot see through.
volatile long double zero = 0.0L;
// 1e4000 fits the 80-bit format, which ends near 1.19e4932, but its square, 1e8000, does not.
volatile long double huge = 1e4000L;

// The x87 with invalid operation, division by zero and overflow unmasked:
// each fault is its run-time error, and the x87 works as before afterwards.
TEST(FaultHandlers, UnmaskedX87FaultsAreTheirRunTimeErrors) {
  const X87Fault faults[] = {
      {"1/0", [] { return 1.0L / zero; }, 11},
      {"0/0", [] { return zero / zero; }, 6},
      {"huge*huge", [] { return huge * huge; }, 6},
  };
  const std::uint16_t saved = x87_control_word();
  for (const X87Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    TestMachine m;
    m.redirect(true, true);
    frame::program_start(m.frame, [&fault](frame::Frame&) {
      // The low six bits are the masks, here 110010: bits 0, 2 and 3 are clear, which unmasks
      // invalid operation, zero divide and overflow.
      set_x87_control_word(0x1332);
      volatile long double result = fault.operation();
      (void)result;
      // The fault shows at the next x87 instruction at the latest.
      asm volatile("fwait");
    });
    // The saved word goes back before the arithmetic below, so that neither it nor the next case
    // starts with faults unmasked.
    set_x87_control_word(saved);
    EXPECT_EQ(m.frame.error_code, fault.number);
    volatile long double three = 1.5L;
    three = three * 2.0L;
    EXPECT_EQ(three, 3.0L);
  }
}
#endif

}  // namespace
