// A run's home is its own: a recovery file in the home of whoever runs the tests is never
// announced at the program's start, unless a test hands that home on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/tmux_steps.hpp"
#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

// HOME set for the test's own process while it lives.
class HomeOfTheTests {
 public:
  explicit HomeOfTheTests(const std::string& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeOfTheTests() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  HomeOfTheTests(const HomeOfTheTests&) = delete;
  HomeOfTheTests& operator=(const HomeOfTheTests&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(IsolationTmux, ARecoveryFileInTheTestersHomeIsAnnouncedOnlyWhenTheHomeIsHandedOn) {
  ScratchDir home;
  write_file(home.path() / "bit.dat.save",
             cp866::from_utf8("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,"
                              "оцен(5,4,5))\r\n"));
  const HomeOfTheTests tester(home.path().string());
  for (const bool handed_on : {false, true}) {
    SCOPED_TRACE(handed_on ? "HOME handed on" : "a home of the run's own");
    ScratchDir dir;
    TmuxSession::Options options = in(dir);
    if (handed_on) options.env.push_back({"HOME", home.path().string()});
    TmuxSession s(options);
    ASSERT_TRUE(s.wait_for_text(handed_on ? "Предупреждение" : kMenuEnd)) << s.capture().dump();
    EXPECT_EQ(s.capture().contains("Предупреждение"), handed_on) << s.capture().dump();
  }
}

}  // namespace
}  // namespace applicants::tmux
