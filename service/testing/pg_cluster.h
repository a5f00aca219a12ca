// A throw-away PostgreSQL cluster for tests and benchmarks: made with Debian's server binaries
// in a temporary folder, listening on a free port and on a socket in that folder, and gone when
// the object is destroyed. A watchdog process stops it and removes the folder even when the
// program that started it dies without cleaning up.
//
// PostgreSQL refuses to run as root: as root the cluster belongs to the "postgres" user and its
// programs run through runuser.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace tessaly::service::testing {

class PostgresCluster {
 public:
  struct Options {
    // Tests need no durability; a benchmark keeps PostgreSQL's defaults except waiting for the
    // disk at commit, which matches SQLite in WAL mode with synchronous=NORMAL.
    bool durable = false;
  };

  // Throws std::runtime_error naming what is missing or what failed.
  explicit PostgresCluster(Options options);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Creates an empty database and returns its URL.
  std::string createDatabase(const std::string& name);
  std::string url(const std::string& database) const;
  int port() const { return port_; }

 private:
  std::string dir_;
  std::string binDir_;
  int port_ = 0;
  int watchdogPipe_ = -1;
  pid_t watchdog_ = -1;
};

// The folder holding initdb and pg_ctl: $TESSALY_PG_BIN, else the newest
// /usr/lib/postgresql/N/bin; empty when there is none.
std::string postgresBinDir();

// One cluster per process for the tests, started on first use and stopped at exit.
PostgresCluster& sharedPostgresCluster();
void stopSharedPostgresCluster();

}  // namespace tessaly::service::testing
