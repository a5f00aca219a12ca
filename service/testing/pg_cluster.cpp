/*
 * Starts a throwaway PostgreSQL server for tests. The constructor finds the server programs, makes
 * a temporary folder, starts a watchdog shell, runs initdb, then pg_ctl start on a free loopback
 * port with the Unix socket placed in that folder. url builds libpq URIs that point at that socket
 * folder and port, and createDatabase connects to the postgres database to add more databases.
 * Cleanup always goes through the watchdog: closing the write end of its pipe makes it stop the
 * server at once and delete the folder. sharedPostgresCluster keeps one instance per process under
 * a mutex and stops it at exit.
 */
#include "testing/pg_cluster.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tessaly::service::testing {
namespace {

namespace fs = std::filesystem;

bool runningAsRoot() {
  return ::geteuid() == 0;
}

// A program's full path from PATH, so the forked child needs no lookup of its own.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // When PATH is unset, these common system folders are searched instead.
  std::stringstream dirs(path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // The bare name makes execv fail in the child, which then exits with status 127.
  return name;
}

// argv for a PostgreSQL program, through runuser when running as root.
std::vector<std::string> asOwner(std::vector<std::string> argv) {
  if (!runningAsRoot()) return argv;
  // PostgreSQL's server programs refuse to run as root, so they run as the user postgres through
  // runuser.
  std::vector<std::string> out{onPath("runuser"), "-u", "postgres", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// Runs a program (no shell) with its output appended to `logFile`; returns its exit status.
int runProgram(const std::vector<std::string>& argv, const std::string& logFile) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only the child reaches here: stdout and stderr go to the log, and stdin reads /dev/null so
    // the program never waits on the terminal.
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it; a child killed by a signal yields -1.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binding to port 0 lets the kernel pick a free port, which is read back and released; 0 comes
// back when the socket or bind fails.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

std::string tail(const std::string& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  // Only the last 1500 characters are kept, enough for an error message.
  return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
}

}  // namespace

std::string postgresBinDir() {
  if (const char* env = std::getenv("TESSALY_PG_BIN"); env && *env) return env;
  std::string best;
  int bestVersion = -1;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    // atoi reads a folder name such as "16" as 16 and a non-numeric name as 0; with folders 15 and
    // 16 both holding bin/initdb, "16/bin" wins. A missing folder sets ec, the loop does not run,
    // and the empty result makes the constructor throw.
    const int version = std::atoi(name.c_str());
    if (version > bestVersion && fs::exists(entry.path() / "bin" / "initdb", ec)) {
      bestVersion = version;
      best = (entry.path() / "bin").string();
    }
  }
  return best;
}

PostgresCluster::PostgresCluster(Options options) : binDir_(postgresBinDir()) {
  if (binDir_.empty() || !fs::exists(fs::path(binDir_) / "pg_ctl"))
    throw std::runtime_error(
        "PostgreSQL server programs not found (install the Debian package postgresql, or set "
        "TESSALY_PG_BIN)");
  char pattern[] = "/tmp/tessaly-pg-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
  dir_ = pattern;
  // As root the programs run as postgres, which must own the folder to write the data directory
  // and logs into it.
  if (runningAsRoot()) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      fs::remove_all(dir_);
      throw std::runtime_error("running as root needs the user postgres to own the cluster");
    }
  }
  const std::string log = dir_ + "/setup.log";
  const std::string data = dir_ + "/data";
  const std::string pgCtl = binDir_ + "/pg_ctl";

  // From here on the watchdog owns the folder: it removes it when our end of the pipe closes,
  // which happens in the destructor or when this process dies in any way.
  int fds[2];
  // O_CLOEXEC keeps the write end out of programs started later; a copy held by one of them would
  // keep the watchdog from ever seeing end of input.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    fs::remove_all(dir_);
    throw std::runtime_error("cannot make a pipe");
  }
  // read blocks until end of input on the pipe; sh -c takes dir_ as $0 and the pg_ctl stop
  // arguments as $@, so it stops the server, then removes the folder.
  std::vector<std::string> watch{"/bin/sh", "-c",
                                 "read -r _; \"$@\" >/dev/null 2>&1; rm -rf \"$0\"", dir_};
  for (const auto& a : asOwner({pgCtl, "-D", data, "-m", "immediate", "stop"})) watch.push_back(a);
  std::vector<char*> watchArgs;
  for (auto& a : watch) watchArgs.push_back(a.data());
  watchArgs.push_back(nullptr);
  watchdog_ = ::fork();
  if (watchdog_ == 0) {
    ::setsid();  // outlives a kill of our process group
    ::dup2(fds[0], 0);
    ::execv("/bin/sh", watchArgs.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  watchdogPipe_ = fds[1];
  // When fork failed no watchdog exists, so the pipe and folder are cleaned up here.
  if (watchdog_ < 0) {
    ::close(watchdogPipe_);
    fs::remove_all(dir_);
    throw std::runtime_error("cannot start the cluster's watchdog");
  }

  try {
    if (runProgram(asOwner({binDir_ + "/initdb", "-D", data, "-A", "trust", "-E", "UTF8",
                            "--no-locale", "--no-sync", "-U", "postgres"}),
                   log) != 0)
      throw std::runtime_error("initdb failed:\n" + tail(log));
    // A durable cluster keeps fsync on; otherwise fsync and full-page writes are off too, so a
    // crash can lose data, which a throwaway cluster accepts.
    std::string settings = options.durable ? " -c synchronous_commit=off"
                                           : " -c fsync=off -c synchronous_commit=off"
                                             " -c full_page_writes=off";
    settings += " -c max_connections=100";
    // Another program may take the free port between our look and the server's bind: try again.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      const int port = freePort();
      // -w waits up to 60 seconds for the server to accept connections; -o passes the port, socket
      // folder and settings to the server.
      if (runProgram(asOwner({pgCtl, "-D", data, "-l", dir_ + "/server.log", "-w", "-t", "60", "-o",
                              "-p " + std::to_string(port) + " -k " + dir_ +
                                  " -c listen_addresses=127.0.0.1" + settings,
                              "start"}),
                     log) == 0)
        port_ = port;
    }
    if (port_ == 0)
      throw std::runtime_error("the PostgreSQL server did not start:\n" +
                               tail(dir_ + "/server.log"));
  } catch (...) {
    ::close(watchdogPipe_);
    ::waitpid(watchdog_, nullptr, 0);
    throw;
  }
}

PostgresCluster::~PostgresCluster() {
  ::close(watchdogPipe_);
  // Waiting for the watchdog ensures the server has stopped and the folder is removed before the
  // destructor returns.
  while (::waitpid(watchdog_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string PostgresCluster::url(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + dir_ + "&port=" + std::to_string(port_) +
         "&user=postgres";
}

std::string PostgresCluster::createDatabase(const std::string& name) {
  // The name goes unquoted into the SQL, hence only letters, digits and underscores; an empty name
  // passes this check and then fails at CREATE DATABASE.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      throw std::runtime_error("database names are letters, digits and underscores");
  PGconn* conn = PQconnectdb(url("postgres").c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("cannot connect to the test cluster: " + message);
  }
  PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  const std::string message = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(conn);
  if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + message);
  return url(name);
}

namespace {

// Guards `shared`.
std::mutex sharedMutex;
std::unique_ptr<PostgresCluster> shared;

}  // namespace

PostgresCluster& sharedPostgresCluster() {
  std::lock_guard lock(sharedMutex);
  if (!shared) {
    shared = std::make_unique<PostgresCluster>(PostgresCluster::Options{});
    // atexit is registered once, with the first instance, so a normal exit stops the cluster; any
    // other exit is left to the watchdog.
    std::atexit(&stopSharedPostgresCluster);
  }
  return *shared;
}

void stopSharedPostgresCluster() {
  std::lock_guard lock(sharedMutex);
  // reset runs the destructor; a later sharedPostgresCluster call starts a new cluster.
  shared.reset();
}

}  // namespace tessaly::service::testing
