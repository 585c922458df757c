#include "save_format.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base_internal.hpp"
#include "record_format.hpp"

namespace applicants {
namespace {

// Where one slot of the pipeline formats its run of records; kept from run to run, so its
// pages are touched once per save rather than once per run.
// Aligned so that threads filling neighbouring buffers do not share a cache line.
class alignas(64) Buffer {
 public:
  char* data() const { return bytes_.get(); }
  std::size_t used = 0;

  // Room for `n` more bytes after `used`.
  void reserve(std::size_t n) {
    if (used + n <= capacity_) return;
    const std::size_t capacity = std::max(used + n, 2 * capacity_);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (used > 0) std::memcpy(bigger.get(), bytes_.get(), used);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

// How a run's records become text (the `Form` of what follows): bound(view) and
// write(out, view), as RecordText has them. The save's own lines are called straight, not
// through a std::function twice a record.
template <class View>
struct AnyText {
  const RecordText<View>& text;
  std::size_t bound(const View& v) const { return text.bound(v); }
  char* write(char* out, const View& v) const { return text.write(out, v); }
};

// A data file's line and its CR LF.
struct LineText {
  template <class View>
  static std::size_t bound(const View& v) {
    return record_line_bound(v) + 2;
  }
  template <class View>
  static char* write(char* out, const View& v) {
    char* end = write_record_line(out, v);
    *end++ = '\r';
    *end++ = '\n';
    return end;
  }
};

// A place between two records: a chunk and a byte offset in it.
struct Mark {
  std::size_t chunk;
  std::size_t offset;
};

// Formats the records from `from` up to `to`.
template <class Record, class Form>
void format_run(const std::vector<Chunk>& chunks, Mark from, Mark to, const Form& text,
                Buffer& out) {
  using Codec = packed::Codec<Record>;
  using Packing = typename Codec::Packing;
  const auto range = [&](std::size_t c) {
    return std::pair<std::size_t, std::size_t>(c == from.chunk ? from.offset : 0,
                                               c == to.chunk ? to.offset : chunks[c].used());
  };
  const std::size_t last = std::min(to.chunk, chunks.size() - 1);
  out.used = 0;
  // Texts are about twice their packed bytes; what that misses is grown below.
  std::size_t packed_bytes = 0;
  for (std::size_t c = from.chunk; c <= last; ++c) packed_bytes += range(c).second - range(c).first;
  out.reserve(2 * packed_bytes + 4096);
  for (std::size_t c = from.chunk; c <= last; ++c) {
    const char* const data = chunks[c].data();
    const auto [begin, end] = range(c);
    for (std::size_t offset = begin; offset < end;) {
      const char* const p = data + offset;
      offset += Packing::size(p);
      if (Packing::removed(p)) continue;
      const auto view = Codec::view(p);
      out.reserve(text.bound(view));
      out.used = static_cast<std::size_t>(text.write(out.data() + out.used, view) - out.data());
    }
  }
}

// Where runs of about `run_bytes` packed bytes begin: chunks of up to a few runs (a load's)
// are taken whole, joined where small, and only large ones (the appends') are cut between
// records, so that no run's text needs much more memory than another's. Finding a cut
// walks the chunk's records, a pass over the whole base where every chunk is cut.
template <class Record>
std::vector<Mark> run_starts(const std::vector<Chunk>& chunks, std::size_t run_bytes) {
  using Packing = typename packed::Codec<Record>::Packing;
  const std::size_t whole = run_bytes <= SIZE_MAX / 4 ? 4 * run_bytes : run_bytes;
  std::vector<Mark> starts;
  std::size_t bytes = 0;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    const std::size_t used = chunks[c].used();
    if (used == 0) continue;
    if (used <= whole) {
      if (starts.empty() || bytes >= run_bytes) {
        starts.push_back({c, 0});
        bytes = 0;
      }
      bytes += used;
      continue;
    }
    for (std::size_t offset = 0; offset < used;) {
      if (starts.empty() || bytes >= run_bytes) {
        starts.push_back({c, offset});
        bytes = 0;
      }
      const std::size_t n = Packing::size(chunks[c].data() + offset);
      offset += n;
      bytes += n;
    }
  }
  return starts;
}

template <class Record, class Form>
int format(const Base<Record>& base, const Form& text, const WritePiece& write,
           const FormatOptions& options) {
  const std::vector<Chunk>& chunks = BaseInternals::chunks(base);
  const std::vector<Mark> starts = run_starts<Record>(chunks, options.run_bytes);
  const std::size_t runs = starts.size();
  // A base of one run is formatted here: starting threads would cost more.
  const unsigned workers = runs > 1 ? options.workers : 0;
  std::vector<Buffer> buffers(workers == 0 ? 1 : workers + 2);
  int error = 0;
  run_in_order(
      runs, workers, buffers.size(),
      [&](std::size_t run, std::size_t slot) {
        const Mark end = run + 1 < runs ? starts[run + 1] : Mark{chunks.size(), 0};
        format_run<Record>(chunks, starts[run], end, text, buffers[slot]);
      },
      [&](std::size_t, std::size_t slot) {
        const Buffer& b = buffers[slot];
        if (b.used > 0) error = write(std::string_view(b.data(), b.used));
        return error == 0;
      });
  return error;
}

}  // namespace

int format_records(const ApplicantBase& base, const RecordText<ApplicantView>& text,
                   const WritePiece& write, const FormatOptions& options) {
  return format(base, AnyText<ApplicantView>{text}, write, options);
}

int format_records(const StudentBase& base, const RecordText<StudentView>& text,
                   const WritePiece& write, const FormatOptions& options) {
  return format(base, AnyText<StudentView>{text}, write, options);
}

int format_records(const ApplicantBase& base, const WritePiece& write,
                   const FormatOptions& options) {
  return format(base, LineText{}, write, options);
}

int format_records(const StudentBase& base, const WritePiece& write, const FormatOptions& options) {
  return format(base, LineText{}, write, options);
}

}  // namespace applicants
