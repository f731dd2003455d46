// A whole-file write cut short by the end of the program (killed, the power
// gone from the program's point of view) leaves the old file or the new one,
// never a mix or a short file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/common/file_io.h"

namespace vm::test {
namespace {

TEST(KilledWrite, LeavesTheOldFileOrTheNewOneWhole) {
  TempFolder dir;
  const std::string path = dir / ".velmarinth.derur";
  // Large enough that a kill often lands inside a write.
  const std::string first(4 << 20, 'a');
  const std::string second(4 << 20, 'b');
  write_file(path, first);

  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 0;; ++n) {
        if (!plugins::write_file_atomic(path, n % 2 ? first : second)) ::_exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

    const std::string now = read_file(path);
    EXPECT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
  }
  // Only the temporary file of the write the kill cut short may be left beside it.
  std::size_t others = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path() != path) {
      ++others;
      EXPECT_TRUE(entry.path().filename().string().starts_with("..velmarinth.derur.tmp-")) << entry.path();
    }
  }
  EXPECT_LE(others, 12u);
}

}  // namespace
}  // namespace vm::test
