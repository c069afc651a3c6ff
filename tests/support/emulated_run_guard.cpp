// Under a user-mode emulator a forked child can hang for good, so a run there
// (KALDREN_TESTS_EMULATED set) ends the moment a test forks, naming it: such a
// test belongs in the cross-check's list of tests that need a real process.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void refuse_fork() {
  std::string said = "this test forks, which can hang under an emulator";
  if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info()) {
    said = std::string(test->test_suite_name()) + "." + test->name() + " forks, which can hang " +
           "under an emulator: name it in scripts/cross-check.sh's real_process_tests";
  }
  said += "\n";
  (void)!write(STDERR_FILENO, said.data(), said.size());
  _exit(70);
}

[[maybe_unused]] const bool guarded = [] {
  const char* emulated = std::getenv("KALDREN_TESTS_EMULATED");
  if (emulated != nullptr && *emulated != '\0') pthread_atfork(refuse_fork, nullptr, nullptr);
  return true;
}();

}  // namespace
