#include "bulk_load.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base_internal.hpp"
#include "error_numbers.hpp"

namespace applicants {
namespace {

// One block on its way from the file to the base.
struct Block {
  explicit Block(std::size_t capacity)
      : bytes(new char[capacity + kBlockPadding]), capacity(capacity) {}

  std::unique_ptr<char[]> bytes;
  std::size_t capacity;  // bytes that reads may fill, the padding not counted
  std::size_t size = 0;  // bytes of whole lines to parse
  std::optional<Chunk> out;
  BlockResult result;
  // Instead of lines: a fault met while reading, which comes after every line before it.
  int read_fault = 0;
  int os_error = 0;
  bool parsed = false;  // written by the parsing thread under the parsers' lock
  std::exception_ptr failure;
};

template <class Record>
void parse(Block& b, std::size_t max_line, bool note) {
  char* const begin = b.bytes.get();
  b.result = parse_block<Record>(begin, begin + b.size, max_line, *b.out, note);
}

// Threads that parse the blocks posted to them, in any order.
template <class Record>
class Parsers {
 public:
  Parsers(unsigned count, std::size_t max_line, bool note)
      : count_(count), max_line_(max_line), note_(note) {}
  Parsers(const Parsers&) = delete;
  Parsers& operator=(const Parsers&) = delete;
  ~Parsers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Starts the threads; false when not even one could be started.
  bool start() {
    try {
      while (threads_.size() < count_) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for parse as well; none leaves the caller to parse.
    }
    return !threads_.empty();
  }

  void post(Block& b) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&b);
    }
    work_.notify_one();
  }

  void wait(Block& b) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return b.parsed; });
  }

  // Blocks not yet taken are marked parsed without being parsed.
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }

 private:
  void work() {
    for (;;) {
      Block* b = nullptr;
      bool cancelled = false;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        b = queue_.front();
        queue_.pop_front();
        cancelled = cancelled_;
      }
      if (!cancelled) {
        try {
          parse<Record>(*b, max_line_, note_);
        } catch (...) {
          b->failure = std::current_exception();
        }
      }
      {
        std::lock_guard lock(mutex_);
        b->parsed = true;
      }
      done_.notify_all();
    }
  }

  const unsigned count_;
  const std::size_t max_line_;
  const bool note_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Block*> queue_;
  bool stopping_ = false;
  bool cancelled_ = false;
  std::vector<std::thread> threads_;
};

// Reads blocks cut after their last LF, hands them to the parsers, and joins their records
// to the base in file order, or with no base only counts them, each block's chunk then
// parsed into again by the next; at most a few blocks are held at a time.
template <class Record>
class Loader {
 public:
  Loader(Base<Record>* base, ByteSource& source, const LoadOptions& options)
      : base_(base),
        source_(source),
        options_(options),
        capacity_(options.block_bytes + options.max_line + 2),
        // Without workers each block is parsed as soon as it is read.
        most_pending_(options.workers == 0 ? 0 : options.workers + 2),
        parsers_(options.workers, options.max_line, options.notes != nullptr) {}

  FileStatus run() {
    try {
      read_all();
    } catch (...) {
      // The records read so far join the base all the same, as each block's did once taken.
      adopt_own();
      throw;
    }
    adopt_own();
    return status_;
  }

 private:
  // The chunk the caller's thread parses its blocks into, one after the other, when there
  // are no workers, holds the records of this many blocks or more: the base then gets a few
  // large chunks, whose memory the kernel may give in huge pages, so that a large load takes
  // a few page faults instead of one per 4 KiB; and a chunk is still small enough for one to
  // be given back when most of its records are removed.
  static constexpr std::size_t kBlocksPerChunk = 16;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  void read_all() {
    std::unique_ptr<Block> block = new_block();
    std::size_t filled = 0;  // bytes in `block`: the start of a line, and no LF
    while (!stopped_) {
      std::size_t lines_end = 0;  // after the last LF in `block`, or 0
      int error = 0;
      bool at_end = false;
      fill(*block, filled, lines_end, error, at_end);
      const std::size_t rest = filled - lines_end;
      // A line that holds more than it may, counting the CR of a CR LF, cannot fit
      // whatever follows: no need to read on.
      const bool too_long = rest > options_.max_line + 1;
      if (lines_end > 0) {
        std::unique_ptr<Block> next = new_block();
        if (!too_long) std::memcpy(next->bytes.get(), block->bytes.get() + lines_end, rest);
        submit(std::move(block), lines_end, filled);
        block = std::move(next);
        filled = too_long ? 0 : rest;
      }
      if (too_long) {
        submit_fault(err::kLineTooLong, 0);
      } else if (error != 0) {
        submit_fault(err::kReadFailed, error);
      } else if (at_end) {
        // Bytes after the last LF are one more line.
        if (filled > 0) submit(std::move(block), filled, filled);
      } else {
        continue;
      }
      break;
    }
    while (!pending_.empty()) join_front();
  }

  // Reads into `b` after its first `filled` bytes until it holds at least a block's worth
  // of whole lines, or the start of a line too long to fit, or the source ends or fails.
  void fill(Block& b, std::size_t& filled, std::size_t& lines_end, int& error, bool& at_end) {
    char* const bytes = b.bytes.get();
    for (;;) {
      if (lines_end > 0 ? filled >= options_.block_bytes : filled > options_.max_line + 1) return;
      const ByteSource::Result got = source_.read(bytes + filled, b.capacity - filled);
      if (got.error != 0) {
        error = got.error;
        return;
      }
      if (got.bytes == 0) {
        at_end = true;
        return;
      }
      if (const void* lf = ::memrchr(bytes + filled, '\n', got.bytes)) {
        lines_end = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
      }
      filled += got.bytes;
    }
  }

  std::unique_ptr<Block> new_block() {
    if (free_.empty()) return std::make_unique<Block>(capacity_);
    std::unique_ptr<Block> b = std::move(free_.back());
    free_.pop_back();
    return b;
  }

  void recycle(std::unique_ptr<Block> b) {
    if (base_) b->out.reset();
    b->read_fault = b->os_error = 0;
    b->parsed = false;
    b->failure = nullptr;
    free_.push_back(std::move(b));
  }

  // Queues the first `size` bytes of `b` for parsing; the block holds `filled` bytes.
  void submit(std::unique_ptr<Block> b, std::size_t size, std::size_t filled) {
    b->size = size;
    // The parser may look past the lines: at the rest of the bytes, which hold no LF, and
    // at zeros after them, which end a last line without one.
    std::memset(b->bytes.get() + filled, 0, kBlockPadding);
    if (into_own()) {
      // Parsed into the caller's own chunk when its turn comes.
    } else if (b->out && b->out->capacity() >= size + kBlockPadding) {
      b->out->set_used(0);
    } else {
      b->out.emplace(size + kBlockPadding);
    }
    enqueue(std::move(b));
  }

  void submit_fault(int number, int os_error) {
    std::unique_ptr<Block> b = new_block();
    b->read_fault = number;
    b->os_error = os_error;
    b->parsed = true;
    enqueue(std::move(b));
  }

  void enqueue(std::unique_ptr<Block> b) {
    Block& added = *b;
    pending_.push_back(std::move(b));
    if (options_.workers > 0 && !added.parsed) {
      // A file of one block is parsed here: starting threads would cost more.
      if (!started_ && pending_.size() >= 2) {
        started_ = true;
        threads_ = parsers_.start();
        for (auto& p : pending_) {
          if (threads_ && !p->parsed) parsers_.post(*p);
        }
      } else if (threads_) {
        parsers_.post(added);
      }
    }
    while (pending_.size() > most_pending_) join_front();
  }

  // Waits for the oldest block and joins its records to the base, or ends the load at its
  // fault.
  void join_front() {
    std::unique_ptr<Block> b = std::move(pending_.front());
    pending_.pop_front();
    if (threads_) {
      parsers_.wait(*b);
    } else if (!b->parsed && !stopped_) {
      if (into_own()) {
        Chunk& out = own_room(b->size + kBlockPadding);
        char* const begin = b->bytes.get();
        b->result = parse_block<Record>(begin, begin + b->size, options_.max_line, out,
                                        options_.notes != nullptr);
        own_records_ += b->result.records;
      } else {
        parse<Record>(*b, options_.max_line, options_.notes != nullptr);
      }
    }
    if (!stopped_) take(*b);
    recycle(std::move(b));
  }

  void take(Block& b) {
    if (b.failure) {
      stop();
      std::rethrow_exception(b.failure);
    }
    if (b.read_fault != 0) {
      status_.error = b.read_fault;
      status_.os_error = b.os_error;
      status_.line = lines_ + 1;
      stop();
      return;
    }
    if (options_.notes) add_notes(b.result.notes);
    lines_ += b.result.lines;
    records_ += b.result.records;
    if (base_ && b.out) BaseInternals::adopt(*base_, std::move(*b.out), b.result.records);
    if (b.result.error != 0) {
      status_.error = b.result.error;
      status_.format = b.result.format;
      status_.line = lines_;
      stop();
    }
  }

  // The block's notes after those of the blocks before it, whose lines come first.
  void add_notes(const LineNotes& block) {
    LineNotes& all = *options_.notes;
    for (const std::size_t line : block.trailing_text) {
      if (all.trailing_text.size() < LineNotes::kListed) all.trailing_text.push_back(lines_ + line);
    }
    all.trailing_text_lines += block.trailing_text_lines;
    all.cr_line_ends = all.cr_line_ends || block.cr_line_ends;
  }

  // Whether blocks are parsed into the caller's own chunk rather than chunks of their own.
  bool into_own() const { return base_ && options_.workers == 0; }

  // The own chunk, with `n` bytes of room: a new one, the full one given to the base, when
  // there is less.
  Chunk& own_room(std::size_t n) {
    if (!own_ || own_->room() < n) {
      adopt_own();
      const std::size_t size = std::max(n, kBlocksPerChunk * options_.block_bytes);
      if (size >= kHugePage) {
        own_.emplace((size + kHugePage - 1) & ~(kHugePage - 1), kHugePage);
        ask_huge_pages(*own_);
      } else {
        own_.emplace(size);
      }
    }
    return *own_;
  }

  void adopt_own() {
    if (!own_) return;
    Chunk chunk = std::move(*own_);
    own_.reset();
    BaseInternals::adopt(*base_, std::move(chunk), std::exchange(own_records_, 0));
  }

  // Asks for the chunk's memory to come in huge pages (where the kernel leaves that to the
  // program); the answer changes only the speed.
  static void ask_huge_pages(const Chunk& chunk) {
#if defined(MADV_HUGEPAGE)
    ::madvise(chunk.data(), chunk.capacity(), MADV_HUGEPAGE);
#else
    static_cast<void>(chunk);
#endif
  }

  void stop() {
    stopped_ = true;
    parsers_.cancel();
  }

  Base<Record>* const base_;
  ByteSource& source_;
  const LoadOptions options_;
  const std::size_t capacity_;
  const std::size_t most_pending_;
  // Blocks outlive the parsers, which are stopped and joined first.
  std::deque<std::unique_ptr<Block>> pending_;  // in file order
  std::vector<std::unique_ptr<Block>> free_;
  Parsers<Record> parsers_;
  bool started_ = false;
  bool threads_ = false;  // parsers are running
  bool stopped_ = false;
  std::size_t lines_ = 0;  // lines of the blocks joined
  std::size_t records_ = 0;
  std::optional<Chunk> own_;  // see kOwnChunk
  std::size_t own_records_ = 0;

 public:
  std::size_t records() const { return records_; }

 private:
  FileStatus status_;
};

}  // namespace

FileStatus load_records(ApplicantBase& base, ByteSource& source, const LoadOptions& options) {
  return Loader<ApplicantRecord>(&base, source, options).run();
}

FileStatus load_records(StudentBase& base, ByteSource& source, const LoadOptions& options) {
  return Loader<StudentRecord>(&base, source, options).run();
}

template <class Record>
Counted count_records(ByteSource& source, const LoadOptions& options) {
  Loader<Record> loader(nullptr, source, options);
  Counted out;
  out.status = loader.run();
  out.records = loader.records();
  return out;
}

template Counted count_records<ApplicantRecord>(ByteSource&, const LoadOptions&);
template Counted count_records<StudentRecord>(ByteSource&, const LoadOptions&);

}  // namespace applicants
