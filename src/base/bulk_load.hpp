#pragma once
// The load of a whole data file into a base: the file is read in blocks cut at line ends,
// each block is parsed straight into a chunk of packed records (parse_block, in
// base_internal.hpp), on worker threads when there is more than one block, and the chunks join
// the base in file order. Without workers the blocks are parsed one after the other into
// chunks of several blocks' records each. The outcome is that of cutting the file into lines
// by the rules of the record format (record_format.hpp), one line after the other, and
// appending each record as its line is read: the first faulty line in file order is the one
// reported, with its error number and line number, and the records of the lines before it are
// in the base.

#include <cstddef>

#include "base.hpp"
#include "data_files.hpp"
#include "parallel.hpp"
#include "record_format.hpp"

namespace applicants {

// Where the bytes come from: a file (data_files.cpp) or memory (tests, fuzzing).
class ByteSource {
 public:
  struct Result {
    std::size_t bytes = 0;  // 0 with error 0: the end of the data
    int error = 0;          // an errno value when the read failed
  };
  virtual ~ByteSource() = default;
  // Reads at most `size` bytes into `buffer`. REQUIRES: size > 0.
  virtual Result read(char* buffer, std::size_t size) = 0;
};

struct LoadOptions {
  // Threads that parse blocks while the caller's thread reads; 0 parses on the caller's.
  // The default takes one per usable processor, at most four: the reader mostly waits.
  unsigned workers = parsing_workers();
  // Bytes of the file read and parsed as one block (more when a line is longer).
  std::size_t block_bytes = std::size_t{256} << 10;
  // The longest line content; longer lines are err::kLineTooLong.
  std::size_t max_line = kMaxFileLine;
  // Where to put the notes on the lines read (LineNotes), up to a fault; none when null.
  LineNotes* notes = nullptr;
};

// Appends the records of the bytes `source` delivers to `base`. Reads only on the calling
// thread, and never again after a read failed or delivered nothing. The status names the
// first fault: err::kLineTooLong, err::kReadFailed (with os_error), or a record format error
// (with format); `file` is left empty. Throws std::bad_alloc when memory runs out.
// REQUIRES: options.block_bytes > 0, options.max_line > 0.
FileStatus load_records(ApplicantBase& base, ByteSource& source, const LoadOptions& options = {});
FileStatus load_records(StudentBase& base, ByteSource& source, const LoadOptions& options = {});

// What load_records would do, with the records counted instead of kept: the memory of a few
// blocks whatever the size of the data. `records` counts those before the first fault.
// Record is ApplicantRecord or StudentRecord.
template <class Record>
Counted count_records(ByteSource& source, const LoadOptions& options = {});

}  // namespace applicants
