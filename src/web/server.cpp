#include "web/server.hpp"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "base/messages.hpp"
#include "cli/status_words.hpp"
#include "web/feed.hpp"
#include "web/lists.hpp"
#include "web/site.hpp"

namespace applicants::web {
namespace {

// Worker threads; each connection holds one while it is open.
constexpr std::size_t kWorkers = 64;
// Connections that wait for a worker; past them a connection gets 503 at once.
constexpr std::size_t kWaiting = 256;
// Connections the kernel holds before they are accepted.
constexpr int kBacklog = 1024;
// Live-update streams at once: the rest of the workers stay for pages.
constexpr int kMostStreams = 32;
constexpr std::time_t kReadTimeoutSeconds = 5;
// Header lines a request may have (each up to httplib's 8192 bytes).
constexpr std::size_t kMostHeaders = 64;
constexpr std::time_t kKeepAliveSeconds = 2;
constexpr std::size_t kKeepAliveRequests = 100;
// How long a live-update stream stays silent before a comment shows whether it is still read.
constexpr std::chrono::seconds kStreamQuiet{15};

// Set while a thread answers a connection past the limits: it gets 503.
thread_local bool refusing = false;

// cpp-httplib's read timeout is per read: a client that sends a byte every few seconds keeps
// its connection, and a worker, for ever. The watch gives each request head a deadline: a
// connection that has gone kHeadDeadline since it came, or since its last complete request
// head, and is no event stream, is shut down, so that httplib's next read ends it. httplib
// does not say which socket a worker serves, so the watch finds it as the connection is
// handed over: the accepting thread has just made it, with the lowest number free, so it is
// the first socket of the server's port, not listening, that the watch does not hold yet.
class HeadDeadline {
 public:
  struct Entry {
    sockaddr_storage peer{};
    socklen_t peer_size = 0;
    // When the connection came or last brought a whole request head (steady clock, ms).
    std::atomic<std::int64_t> last{0};
    std::atomic<bool> streaming{false};
    bool cut = false;
  };
  // The entry of the connection the calling thread serves, if the watch holds it.
  static thread_local Entry* current;

  static std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  explicit HeadDeadline(int port) : port_(port), thread_([this] { watch(); }) {}
  ~HeadDeadline() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  HeadDeadline(const HeadDeadline&) = delete;
  HeadDeadline& operator=(const HeadDeadline&) = delete;

  // On the accepting thread, as a connection is handed over: its socket and entry, or -1.
  std::pair<int, std::shared_ptr<Entry>> arrived() {
    const std::lock_guard lock(mutex_);
    const int limit = std::max(highest_ + 64, 256);
    for (int fd = 3; fd < limit; ++fd) {
      if (entries_.count(fd) != 0) continue;
      sockaddr_storage local{};
      socklen_t size = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) continue;
      if (port_of(local) != port_) continue;
      int listening = 0;
      socklen_t length = sizeof listening;
      if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening) {
        continue;
      }
      auto entry = std::make_shared<Entry>();
      entry->peer_size = sizeof entry->peer;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&entry->peer), &entry->peer_size) != 0) {
        continue;
      }
      entry->last = now_ms();
      entries_[fd] = entry;
      highest_ = std::max(highest_, fd);
      return {fd, entry};
    }
    return {-1, nullptr};
  }
  // The connection's worker is done with it.
  void left(int fd, const std::shared_ptr<Entry>& entry) {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(fd);
    if (it != entries_.end() && it->second == entry) entries_.erase(it);
  }

 private:
  static constexpr std::int64_t kHeadDeadlineMs = 20'000;

  static int port_of(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
  }

  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      wake_.wait_for(lock, std::chrono::seconds(1));
      const std::int64_t now = now_ms();
      for (auto& [fd, entry] : entries_) {
        if (entry->cut || entry->streaming || now - entry->last < kHeadDeadlineMs) continue;
        // Still the same connection: its number is not yet another's.
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
            size != entry->peer_size || std::memcmp(&peer, &entry->peer, size) != 0) {
          continue;
        }
        ::shutdown(fd, SHUT_RDWR);
        entry->cut = true;
      }
    }
  }

  const int port_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, std::shared_ptr<Entry>> entries_;
  int highest_ = 0;
  bool stopped_ = false;
  std::thread thread_;
};

thread_local HeadDeadline::Entry* HeadDeadline::current = nullptr;

// httplib's pool with bounds: a connection waits for one of the workers in a queue of
// kWaiting at most; one that found the queue full, or waited longer than kLongestWait (the
// workers are held by slow clients), is answered 503. The refusals have threads of their
// own (up to kRefusers, made as needed), since even a refusal reads the request first: a
// slow client must hold up neither the workers nor the others' refusals.
class BoundedPool : public httplib::TaskQueue {
 public:
  explicit BoundedPool(int port) : deadline_(port) {
    for (std::size_t i = 0; i < kWorkers; ++i) threads_.emplace_back([this] { work(); });
    // While every worker is held, nobody else would notice the queue growing stale.
    threads_.emplace_back([this] {
      std::unique_lock lock(mutex_);
      while (!shut_) {
        refuse_stale(Clock::now());
        janitor_.wait_for(lock, std::chrono::milliseconds(250));
      }
    });
  }
  void enqueue(std::function<void()> task) override {
    // Clang 14 cannot capture a structured binding: the pair's halves are named plainly.
    auto arrival = deadline_.arrived();
    std::function<void()> fn = [this, task = std::move(task), fd = arrival.first,
                                entry = std::move(arrival.second)] {
      HeadDeadline::current = entry.get();
      task();
      HeadDeadline::current = nullptr;
      if (entry) deadline_.left(fd, entry);
    };
    const std::lock_guard lock(mutex_);
    refuse_stale(Clock::now());
    if (queue_.size() < kWaiting) {
      queue_.push_back({std::move(fn), Clock::now()});
      ready_.notify_one();
    } else {
      refuse(std::move(fn));
    }
  }
  void shutdown() override {
    {
      const std::lock_guard lock(mutex_);
      shut_ = true;
    }
    ready_.notify_all();
    refused_.notify_all();
    janitor_.notify_all();
    for (auto& t : threads_) t.join();
    // The workers are done, so no refuser is made any more.
    for (auto& t : refusers_) t.join();
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    std::function<void()> fn;
    Clock::time_point since;
  };
  static constexpr std::size_t kRefusers = 256;
  static constexpr std::chrono::seconds kLongestWait{3};

  // Under the lock.
  void refuse(std::function<void()> fn) {
    refusals_.push_back(std::move(fn));
    if (idle_refusers_ == 0 && refusers_.size() < kRefusers) {
      refusers_.emplace_back([this] { answer_refusals(); });
    } else {
      refused_.notify_one();
    }
  }
  void refuse_stale(Clock::time_point now) {
    while (!queue_.empty() && now - queue_.front().since > kLongestWait) {
      refuse(std::move(queue_.front().fn));
      queue_.pop_front();
    }
  }
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return shut_ || !queue_.empty(); });
        refuse_stale(Clock::now());
        if (queue_.empty()) {
          if (shut_) return;
          continue;
        }
        fn = std::move(queue_.front().fn);
        queue_.pop_front();
      }
      fn();
    }
  }
  void answer_refusals() {
    refusing = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_refusers_;
      refused_.wait(lock, [&] { return shut_ || !refusals_.empty(); });
      --idle_refusers_;
      if (refusals_.empty()) return;
      std::function<void()> fn = std::move(refusals_.front());
      refusals_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable refused_;
  std::condition_variable janitor_;  // of the thread that refuses stale connections alone
  std::deque<Waiting> queue_;
  std::deque<std::function<void()>> refusals_;
  std::vector<std::thread> threads_;
  std::vector<std::thread> refusers_;
  std::size_t idle_refusers_ = 0;
  bool shut_ = false;
  HeadDeadline deadline_;
};

bool split_listen(const std::string& listen, std::string& host, int& port) {
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string_view digits = std::string_view(listen).substr(colon + 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  return ec == std::errc() && end == digits.data() + digits.size() && port >= 0 && port <= 65535;
}

std::string shown_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Bytes of a request line as a log line can carry them.
std::string log_safe(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string log_time() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%d/%b/%Y:%H:%M:%S %z", &tm);
  return buffer;
}

void fill(httplib::Response& res, const Response& r) {
  res.status = r.status;
  for (const auto& [name, value] : r.headers) res.set_header(name.c_str(), value);
  res.set_content(r.body, r.content_type.c_str());
}

Response refused_page() {
  Response r;
  r.status = 503;
  r.content_type = "text/plain; charset=utf-8";
  r.body = "Сервер занят: попробуйте через несколько секунд.\n";
  r.headers.emplace_back("Retry-After", "1");
  r.headers.emplace_back("Connection", "close");
  return r;
}

// The signals that end the server are taken by one thread of its own; every thread made
// from here on inherits the mask.
sigset_t block_ending_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return ending;
}

// The limits and headers every connection is served with.
void set_limits(httplib::Server& server) {
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kReadTimeoutSeconds, 0);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  server.set_payload_max_length(4096);
  // Headers and body go out in two writes: without this, a delayed acknowledgement holds the
  // second back some 40 ms on a kept-alive connection.
  server.set_tcp_nodelay(true);
  httplib::Headers common;
  for (const auto& [name, value] : common_headers()) common.emplace(name, value);
  server.set_default_headers(common);
}

// One piece of the event stream: the first says how soon to reconnect and where the lists
// are; then each change, or a comment that keeps the connection alive when there is none.
bool send_event(Lists& lists, std::uint64_t& seen, bool& first, httplib::DataSink& sink) {
  std::string message;
  if (first) {
    first = false;
    seen = lists.read()->change;
    message = "retry: 1000\n\ndata: " + std::to_string(seen) + "\n\n";
  } else {
    const std::uint64_t now = lists.wait_change(seen, kStreamQuiet);
    if (lists.stopped()) return false;
    if (now != seen) {
      seen = now;
      message = "data: " + std::to_string(now) + "\n\n";
    } else {
      message = ": still here\n\n";
    }
  }
  return sink.write(message.data(), message.size());
}

void start_event_stream(Lists& lists, std::atomic<int>& streams, httplib::Response& res) {
  if (streams.fetch_add(1) >= kMostStreams) {
    streams.fetch_sub(1);
    fill(res, refused_page());
    return;
  }
  if (HeadDeadline::Entry* const connection = HeadDeadline::current) {
    connection->streaming = true;
  }
  res.set_header("Cache-Control", "no-cache");
  auto seen = std::make_shared<std::uint64_t>(0);
  auto first = std::make_shared<bool>(true);
  res.set_chunked_content_provider(
      "text/event-stream",
      [&lists, seen, first](std::size_t, httplib::DataSink& sink) {
        return send_event(lists, *seen, *first, sink);
      },
      [&streams](bool) { streams.fetch_sub(1); });
}

// Every request: refused while the workers are all busy, or with too many headers; the
// event stream; else the site's page.
void route(const Site& site, Lists& lists, std::atomic<int>& streams, const httplib::Request& req,
           httplib::Response& res) {
  if (HeadDeadline::Entry* const connection = HeadDeadline::current) {
    connection->last = HeadDeadline::now_ms();
  }
  if (refusing) {
    fill(res, refused_page());
    return;
  }
  if (req.headers.size() > kMostHeaders) {
    res.status = 431;
    res.set_content("Слишком много заголовков.\n", "text/plain; charset=utf-8");
    res.set_header("Connection", "close");
    return;
  }
  if (req.path == "/events" && (req.method == "GET" || req.method == "HEAD")) {
    start_event_stream(lists, streams, res);
    return;
  }
  Request request;
  request.method = req.method;
  request.path = req.path;
  for (const auto& [name, value] : req.params) request.params.emplace_back(name, value);
  fill(res, site.respond(request));
}

httplib::Server::HandlerResponse error_page(const httplib::Request&, httplib::Response& res) {
  if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
  res.set_content("Запрос не понят (" + std::to_string(res.status) + ").\n",
                  "text/plain; charset=utf-8");
  return httplib::Server::HandlerResponse::Handled;
}

// A request as the access log shows it, one line.
std::string log_line(const httplib::Request& req, const httplib::Response& res) {
  const bool streamed = req.path == "/events";
  return log_safe(req.remote_addr.empty() ? "-" : req.remote_addr) + " - - [" + log_time() +
         "] \"" + log_safe(req.method) + " " + log_safe(req.target) + " " + log_safe(req.version) +
         "\" " + std::to_string(res.status) + " " +
         (streamed || req.method == "HEAD" ? std::string("-") : std::to_string(res.body.size())) +
         "\n";
}

// Binds to the port asked for, or any when it is 0; the port bound, 0 when none could be.
int bind_port(httplib::Server& server, const std::string& host, int port) {
  if (port == 0) {
    port = server.bind_to_any_port(host);
    return port < 0 ? 0 : port;
  }
  return server.bind_to_port(host, port) ? port : 0;
}

int serve_now(const ServeOptions& options, std::ostream& err) {
  std::string host;
  int port = 0;
  if (!split_listen(options.listen, host, port)) {
    err << worded(_("applicants: --listen takes HOST:PORT, not '{0}'\n"),
                  {printable_line(options.listen)});
    return 2;
  }
  sigset_t ending = block_ending_signals();

  Lists lists;
  std::string error;
  std::unique_ptr<Feed> feed = open_feed(options.source, options.students, lists, err, error);
  if (!feed) {
    err << "applicants: " << printable_line(error) << "\n";
    return 1;
  }
  const Site site(lists, SiteOptions{options.is_public});

  httplib::Server server;
  // Made once the port is bound (listen_after_bind), so the port is known by then.
  server.new_task_queue = [&port] { return new BoundedPool(port); };
  set_limits(server);
  // cpp-httplib (compiled in its own library) listens with a backlog of 5: a burst of new
  // connections would have their handshakes dropped and wait a second or more in the kernel
  // before a worker or the 503 sees them. The socket is noted as it is made, and listened on
  // again with a longer backlog once bound (a second listen() only changes the backlog).
  int listening = -1;
  server.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });

  std::atomic<int> streams{0};
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    route(site, lists, streams, req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_error_handler(httplib::Server::HandlerWithResponse(error_page));
  std::mutex log_mutex;
  if (!options.quiet) {
    server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
      const std::string line = log_line(req, res);
      const std::lock_guard lock(log_mutex);
      std::fwrite(line.data(), 1, line.size(), stderr);
    });
  }

  port = bind_port(server, host, port);
  if (port != 0 && listening >= 0) ::listen(listening, kBacklog);
  if (port == 0) {
    err << worded(_("applicants: cannot listen on {0}\n"), {printable_line(options.listen)});
    return 1;
  }
  // Scripts read the port from this line: it is the same in every language.
  err << "listening on http://" << shown_host(host) << ":" << port << "/\n";
  err.flush();

  std::atomic<bool> ending_now{false};
  std::thread updater([&] {
    while (!ending_now.load()) {
      feed->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(feed->interval_ms()));
    }
  });
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&ending, &signal);
    ending_now = true;
    lists.stop();
    server.stop();
  });
  const bool listened = server.listen_after_bind();
  // The server ended on its own: the waiting thread is woken by the signal it waits for,
  // which every thread blocks.
  if (!ending_now.exchange(true)) ::kill(::getpid(), SIGTERM);
  waiter.join();
  updater.join();
  return listened ? 0 : 1;
}

int export_now(const ExportHtmlOptions& options, std::ostream& err) {
  namespace fs = std::filesystem;
  Lists lists;
  std::string error;
  if (!open_feed(options.source, options.students, lists, err, error)) {
    err << "applicants: " << printable_line(error) << "\n";
    return 1;
  }
  const Site site(lists, SiteOptions{options.is_public});
  fs::path target = fs::path(options.directory).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();  // "site/"
  if (target.empty() || target == "." || target == ".." || target == "/") {
    err << worded(_("applicants: -o names no directory to make: '{0}'\n"),
                  {printable_line(options.directory)});
    return 1;
  }
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string stem = target.filename().string();
  std::error_code ec;
  fs::path fresh;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fresh = parent /
            ("." + stem + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
    if (fs::create_directory(fresh, ec)) break;
    fresh.clear();
  }
  if (fresh.empty()) {
    err << worded(_("applicants: {0}: cannot make a directory there\n"),
                  {printable_line(parent.string())});
    return 1;
  }
  const auto fail = [&](const std::string& what) {
    std::error_code ignored;
    fs::remove_all(fresh, ignored);
    err << "applicants: " << printable_line(what) << "\n";
    return 1;
  };
  const auto write = [&](const fs::path& path, std::string_view body) {
    std::ofstream out(path, std::ios::binary);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    return static_cast<bool>(out);
  };
  if (!fs::create_directory(fresh / "static", ec) ||
      !write(fresh / "static" / "style.css", style_sheet())) {
    return fail(fresh.string() + ": " + _("cannot write"));
  }
  std::string failed;
  site.static_site(50, [&](const Site::StaticPage& page) {
    if (write(fresh / page.name, page.body)) return true;
    failed = (fresh / page.name).string();
    return false;
  });
  if (!failed.empty()) return fail(failed + ": " + _("cannot write"));
  ::chmod(fresh.c_str(), 0755);
  // The new directory and the old one trade names in one step, and only then is the old one
  // removed: a web server finds the whole of one or the other, never neither.
  const auto status = fs::symlink_status(target, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status))
      return fail(target.string() + ": " + _("exists and is not a directory"));
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
      return fail(target.string() + ": " + cli::os_reason(errno));
    }
    fs::remove_all(fresh, ec);
  } else {
    fs::rename(fresh, target, ec);
    if (ec) return fail(target.string() + ": " + ec.message());
  }
  return 0;
}

}  // namespace

int serve(const ServeOptions& options, std::ostream& err) {
  try {
    return serve_now(options, err);
  } catch (const std::exception& e) {
    err << "applicants: " << printable_line(e.what()) << "\n";
    return 1;
  }
}

int export_html(const ExportHtmlOptions& options, std::ostream& err) {
  try {
    return export_now(options, err);
  } catch (const std::exception& e) {
    err << "applicants: " << printable_line(e.what()) << "\n";
    return 1;
  }
}

}  // namespace applicants::web
