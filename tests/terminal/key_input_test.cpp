#include "terminal/key_input.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace applicants {
namespace {

// What the terminal does at one wait: what poll() says, then, where it says there is input,
// what read() returns.
struct Turn {
  std::optional<InputPort::Ready> ready;  // nullopt: the wait itself fails
  std::string bytes;                      // what read() returns, when `error` is 0
  int error = 0;                          // read() fails with this errno
};

constexpr InputPort::Ready kInput{true, false};
constexpr InputPort::Ready kInputAndHangUp{true, true};
constexpr InputPort::Ready kHangUp{false, true};

// A terminal that plays `turns` once, then repeats the last one for good.
class PlayedPort : public InputPort {
 public:
  explicit PlayedPort(std::vector<Turn> turns) : turns_(std::move(turns)) {}

  std::optional<Ready> wait(int) override {
    if (next_ + 1 < turns_.size() && waits_ > 0) ++next_;
    ++waits_;
    return turns_[next_].ready;
  }

  long read(char* buffer, std::size_t size) override {
    const Turn& turn = turns_[next_];
    if (turn.error != 0) {
      errno = turn.error;
      return -1;
    }
    const std::size_t n = std::min(size, turn.bytes.size());
    std::copy_n(turn.bytes.begin(), n, buffer);
    return static_cast<long>(n);
  }

  int waits() const { return waits_; }

 private:
  std::vector<Turn> turns_;
  std::size_t next_ = 0;
  int waits_ = 0;
};

// Far more rounds than any terminal needs: a key wait that gets here is a busy loop.
constexpr int kBusyLoop = 100'000;

// The keys of rounds until the terminal counts as lost; `rounds` is how many it took, and
// kBusyLoop when it never was.
std::string keys_until_lost(PlayedPort& port, int& rounds) {
  KeyInput input(0x7F, port);
  std::string keys;
  for (rounds = 1; rounds < kBusyLoop; ++rounds) {
    const KeyInput::Round round = input.wait_round(std::nullopt);
    while (const auto key = input.take_key()) keys += static_cast<char>(key->ch);
    if (round == KeyInput::Round::kLost) break;
  }
  return keys;
}

TEST(KeyInput, ATerminalThatIsGoneIsLostAtOnceOrAfterABoundedRunOfEmptyReads) {
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    int rounds;  // until it counts as lost
  };
  const Case cases[] = {
      {"read error (EIO after a hang-up)", {{kInput, "", EIO}}, 1},
      {"the end, and poll says hang-up", {{kInputAndHangUp, ""}}, 1},
      {"hang-up with nothing to read", {{kHangUp, ""}}, 1},
      {"the wait fails", {{std::nullopt, ""}}, 1},
      // Readable, says poll, yet read() returns nothing, for good: no hang-up to tell.
      {"zero bytes for good", {{kInput, ""}}, KeyInput::kMaxEmptyReads + 1},
      {"a key, then zero bytes for good",
       {{kInput, "a"}, {kInput, ""}},
       KeyInput::kMaxEmptyReads + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayedPort port(c.turns);
    int rounds = 0;
    keys_until_lost(port, rounds);
    EXPECT_EQ(rounds, c.rounds);
    EXPECT_EQ(port.waits(), c.rounds);
  }
}

TEST(KeyInput, AnInterruptedOrEmptyReadNowAndThenLosesNothing) {
  std::vector<Turn> turns;
  const auto empty_reads = [&turns](int n) {
    for (int i = 0; i < n; ++i) turns.push_back({kInput, ""});
  };
  turns.push_back({kInput, "", EINTR});
  turns.push_back({kInput, "", EAGAIN});
  turns.push_back({InputPort::Ready{}, ""});  // a wake-up, or a signal cutting the wait short
  turns.push_back({kInput, "a"});
  // As many empty reads in a row as a live terminal may give, twice, a key between them.
  empty_reads(KeyInput::kMaxEmptyReads);
  turns.push_back({kInput, "b"});
  empty_reads(KeyInput::kMaxEmptyReads);
  turns.push_back({kInput, "cd"});
  turns.push_back({kInputAndHangUp, ""});
  PlayedPort port(turns);
  int rounds = 0;
  EXPECT_EQ(keys_until_lost(port, rounds), "abcd");
  EXPECT_EQ(rounds, static_cast<int>(turns.size()));
}

TEST(KeyInput, ADeadlinePassedWithNothingTypedEndsTheWaitWithNoKey) {
  PlayedPort port({{InputPort::Ready{}, ""}});
  KeyInput input(0x7F, port);
  EXPECT_EQ(input.wait_round(Clock::now()), KeyInput::Round::kDeadline);
  EXPECT_FALSE(input.take_key().has_value());
}

}  // namespace
}  // namespace applicants
