#include "store/pg_listener.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "shell/log.h"

namespace tessaly::service {
namespace {

constexpr std::chrono::milliseconds kFirstPause{100};
constexpr std::chrono::milliseconds kLongestPause{30'000};

struct ConnDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;

void ignoreNotice(void*, const char*) {}

}  // namespace

PostgresListener::PostgresListener(std::string url, std::string channel, Callbacks callbacks,
                                   std::chrono::milliseconds firstWait)
    : url_(std::move(url)), channel_(std::move(channel)), callbacks_(std::move(callbacks)) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot make the listener's wake-up pipe");
  thread_ = std::thread([this] { loop(); });
  std::unique_lock lock(firstMutex_);
  firstCv_.wait_for(lock, firstWait, [this] { return firstDone_; });
}

PostgresListener::~PostgresListener() {
  stopping_ = true;
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(wake_[1], &byte, 1);
  if (thread_.joinable()) thread_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

bool PostgresListener::waitFor(int fd, bool write, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, static_cast<short>(write ? POLLOUT : POLLIN), 0}};
  const int count = fd >= 0 ? 2 : 1;
  const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
  if (stopping_) return false;
  return ready > 0 && count == 2 && fds[1].revents != 0;
}

void PostgresListener::loop() {
  const auto firstAttemptOver = [this] {
    std::lock_guard lock(firstMutex_);
    firstDone_ = true;
    firstCv_.notify_all();
  };
  std::chrono::milliseconds pause = kFirstPause;
  bool failedBefore = false;
  while (!stopping_) {
    // Connecting without blocking, so that stopping never waits for an unreachable server.
    // TCP keepalives find a connection whose server vanished without a word.
    const char* keys[] = {"dbname",           "keepalives",
                          "keepalives_idle",  "keepalives_interval",
                          "keepalives_count", nullptr};
    const char* values[] = {url_.c_str(), "1", "30", "10", "3", nullptr};
    ConnPtr conn(PQconnectStartParams(keys, values, /*expand_dbname=*/1));
    bool connected = false;
    if (conn && PQstatus(conn.get()) != CONNECTION_BAD) {
      auto state = PGRES_POLLING_WRITING;
      while (!stopping_ && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (!waitFor(PQsocket(conn.get()), state == PGRES_POLLING_WRITING,
                     std::chrono::seconds(10)))
          break;
        state = PQconnectPoll(conn.get());
      }
      connected = state == PGRES_POLLING_OK;
    }
    if (connected) {
      PQsetNoticeProcessor(conn.get(), &ignoreNotice, nullptr);
      std::unique_ptr<char, decltype(&PQfreemem)> quoted(
          PQescapeIdentifier(conn.get(), channel_.c_str(), channel_.size()), &PQfreemem);
      const std::string listen = "LISTEN " + std::string(quoted ? quoted.get() : "");
      std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), listen.c_str()), &PQclear);
      connected = quoted && r && PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    }
    if (connected) {
      ++connections_;
      listening_ = true;
      firstAttemptOver();
      if (failedBefore && callbacks_.resumed) callbacks_.resumed();
      pause = kFirstPause;
      const int socket = PQsocket(conn.get());
      while (!stopping_) {
        if (!waitFor(socket, false, std::chrono::seconds(30)) && stopping_) break;
        if (!PQconsumeInput(conn.get())) break;
        while (PGnotify* n = PQnotifies(conn.get())) {
          std::unique_ptr<PGnotify, decltype(&PQfreemem)> owned(n, &PQfreemem);
          if (callbacks_.notified) callbacks_.notified(n->extra ? n->extra : "");
        }
        if (PQstatus(conn.get()) != CONNECTION_OK) break;
      }
      listening_ = false;
      if (stopping_) break;
      logLine("live channel: the notification connection to PostgreSQL failed; reconnecting");
    }
    firstAttemptOver();
    failedBefore = true;
    conn.reset();
    waitFor(-1, false, pause);
    pause = std::min(pause * 2, kLongestPause);
  }
  listening_ = false;
}

}  // namespace tessaly::service
