/*
 * Keeps the lists in step with their source, a watched data file or a store, and reports its
 * faults. open_feed picks the kind and returns it only after start() has filled the lists; from
 * then on poll() looks first at the student file, if there is one, then at the source, and hands
 * what is new to Lists. Faults met while polling pass through report(), which remembers the last
 * one. The feeds hold the lists and the error stream by reference, so both must outlive them.
 */
#include "web/feed.hpp"

#include <optional>

#include "base/data_files.hpp"
#include "base/file_layer.hpp"
#include "base/messages.hpp"
#include "cli/status_words.hpp"
#include "store/store.hpp"

namespace applicants::web {
namespace {

std::string fault_of(const FileStatus& status) {
  std::string out = status.line > 0
                        ? worded(_("{0}:{1}: error {2}"), {status.file, std::to_string(status.line),
                                                           std::to_string(status.error)})
                        : worded(_("{0}: error {1}"), {status.file, std::to_string(status.error)});
  if (status.os_error != 0) out += std::string(": ") + cli::os_reason(status.os_error);
  return out;
}

// A data file of `Base`'s kind, read again when its identity changes.
template <class BaseT>
class WatchedFile {
 public:
  explicit WatchedFile(std::string path) : path_(std::move(path)) {}

  enum class Outcome { kSame, kRead, kFailed };
  // Reads the file when it is not the one read last. kFailed leaves the last good base.
  Outcome poll(std::string& fault) {
    FileLayer& layer = posix_file_layer();
    const FileResult<FileInfo> before = layer.status(path_);
    if (!before.ok()) {
      fault = path_ + ": " + cli::os_reason(before.error);
      return Outcome::kFailed;
    }
    // An equal identity means this file was read already, so base_ stays as it is, which is null
    // after forget(). A failed read does not set read_, so the next poll tries again.
    if (read_ && before.value.identity == *read_) return Outcome::kSame;
    // Loaded aside, so that a load failing half way never touches base_.
    auto fresh = std::make_unique<BaseT>();
    const FileStatus status = base_load(*fresh, path_, layer);
    if (!status.ok()) {
      fault = fault_of(status);
      return Outcome::kFailed;
    }
    // A file written in place while it was read is read again once it is still.
    const FileResult<FileInfo> after = layer.status(path_);
    // The identity the load reported must still be the path's own: if file B takes the name while
    // A is being loaded, A is thrown away and the next poll reads B.
    if (!after.ok() || !status.identity || after.value.identity != *status.identity) {
      fault = path_ + ": " + _("changed while it was read");
      return Outcome::kFailed;
    }
    read_ = after.value.identity;
    base_ = std::move(fresh);
    return Outcome::kRead;
  }
  const BaseT* base() const { return base_.get(); }
  BaseT* base() { return base_.get(); }
  // The records are not needed once the lists are made of them.
  void forget() { base_.reset(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<FileIdentity> read_;
  std::unique_ptr<BaseT> base_;
};

std::string notice_for(const std::string& what) {
  return "Источник списка сейчас не читается (" + what +
         "); на страницах последний прочитанный список.";
}

class FeedBase : public Feed {
 public:
  FeedBase(Lists& lists, std::ostream& err, const std::string& students)
      : lists_(lists), err_(err) {
    // An empty path leaves students_ unset and students() null, which tells Lists::rebuild to
    // build the students from the applicants.
    if (!students.empty()) students_.emplace(students);
  }

 protected:
  // Reads the student file; false when it fails (the fault reported).
  bool poll_students(bool& read) {
    read = false;
    if (!students_) return true;
    std::string fault;
    switch (students_->poll(fault)) {
      case WatchedFile<StudentBase>::Outcome::kSame: return true;
      case WatchedFile<StudentBase>::Outcome::kRead: read = true; return true;
      case WatchedFile<StudentBase>::Outcome::kFailed: report(fault); return false;
    }
    return false;
  }
  const StudentBase* students() const { return students_ ? students_->base() : nullptr; }
  // A fault now (one line on the error stream when it is new), or none ("").
  void report(const std::string& fault) {
    // Faults A, A, none, A print two lines: the empty fault resets fault_, so one that returns
    // counts as new.
    if (fault != fault_ && !fault.empty()) {
      err_ << worded(_("applicants: {0}; the pages keep the last good list\n"),
                     {printable_line(fault)});
      err_.flush();
    }
    fault_ = fault;
    lists_.set_notice(fault.empty() ? std::string() : notice_for(fault));
  }

  Lists& lists_;
  std::ostream& err_;
  std::optional<WatchedFile<StudentBase>> students_;
  std::string fault_;
};

class FileFeed : public FeedBase {
 public:
  FileFeed(const std::string& path, const std::string& students, Lists& lists, std::ostream& err)
      : FeedBase(lists, err, students), file_(path) {}

  // The first read, which must succeed.
  bool start(std::string& error) {
    // read_ is still unset at the first poll, so the outcome is kRead or kFailed, never kSame. The
    // fault goes to the caller in `error`, not through report().
    if (students_ && students_->poll(error) != WatchedFile<StudentBase>::Outcome::kRead) {
      return false;
    }
    if (file_.poll(error) != WatchedFile<ApplicantBase>::Outcome::kRead) return false;
    rebuild();
    return true;
  }

  void poll() override {
    bool students_read = false;
    if (!poll_students(students_read)) return;
    std::string fault;
    switch (file_.poll(fault)) {
      case WatchedFile<ApplicantBase>::Outcome::kSame:
        // The applicants' records are gone after forget(), so a new student file replaces the
        // ranking alone.
        if (students_read) lists_.rebuild_ranking(*students());
        lists_.touch();
        break;
      case WatchedFile<ApplicantBase>::Outcome::kRead: rebuild(); break;
      case WatchedFile<ApplicantBase>::Outcome::kFailed: report(fault); return;
    }
    report("");
  }
  int interval_ms() const override { return 200; }

 private:
  void rebuild() {
    {
      // The list is made over the base that forget() frees, so the inner block ends its life
      // first. The identity in read_ stays, and later polls still see kSame.
      const ApplicantList list(*file_.base());
      lists_.rebuild(list, students());
    }
    file_.forget();
  }

  WatchedFile<ApplicantBase> file_;
};

class StoreFeed : public FeedBase {
 public:
  StoreFeed(std::unique_ptr<store::Store> store, const std::string& students, Lists& lists,
            std::ostream& err)
      : FeedBase(lists, err, students), list_(base_, std::move(store)) {
    list_.follow(&changes_);
  }
  // changes_ is declared after list_ and so is destroyed before it; the list has to let go of the
  // buffer first.
  ~StoreFeed() override { list_.follow(nullptr); }

  bool start(std::string& error) {
    if (students_ && students_->poll(error) != WatchedFile<StudentBase>::Outcome::kRead) {
      return false;
    }
    try {
      list_.load();
    } catch (const store::StoreError& e) {
      error = e.what();
      return false;
    }
    take_changes(false);
    return true;
  }

  void poll() override {
    bool students_read = false;
    if (!poll_students(students_read)) return;
    list_.catch_up();
    take_changes(students_read);
    report(list_.fault());
  }
  int interval_ms() const override { return 100; }

 private:
  void take_changes(bool students_read) {
    // A reset takes the whole list anew, so events gathered beside it are dropped unapplied. Both
    // are cleared at the end, or the next poll would apply the same events again.
    if (changes_.was_reset) {
      lists_.rebuild(list_, students());
    } else {
      if (students_read) lists_.rebuild_ranking(*students());
      if (!changes_.events.empty()) {
        lists_.apply(changes_.events);
      } else {
        lists_.touch();
      }
    }
    changes_.events.clear();
    changes_.was_reset = false;
  }

  ApplicantBase base_;
  ApplicantList list_;
  ChangeBuffer changes_;
};

}  // namespace

std::string printable_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast keeps UTF-8 text whole: as a signed char a byte such as 0xD0 is negative, hence
    // below 0x20, and would become '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

std::unique_ptr<Feed> open_feed(const std::string& source, const std::string& students,
                                Lists& lists, std::ostream& err, std::string& error) {
  if (store::is_store_uri(source)) {
    std::unique_ptr<store::Store> store;
    try {
      store = store::open_store(source);
    } catch (const store::StoreError& e) {
      error = e.what();
      return nullptr;
    }
    auto feed = std::make_unique<StoreFeed>(std::move(store), students, lists, err);
    if (!feed->start(error)) return nullptr;
    return feed;
  }
  auto feed = std::make_unique<FileFeed>(source, students, lists, err);
  if (!feed->start(error)) return nullptr;
  return feed;
}

}  // namespace applicants::web
