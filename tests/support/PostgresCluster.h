#pragma once

#include <string>

namespace zq::test {

// A PostgreSQL cluster of the tests' own: initdb and pg_ctl of the installed
// server in a fresh folder under /tmp (reachable by the unprivileged user the
// server runs as when the tests run as root), listening only on a Unix socket
// in that folder. Stopped and removed when the process ends.
class PostgresCluster {
 public:
  // The cluster of this process, started on first use.
  static PostgresCluster& Shared();

  // False when no cluster could be started; Why() says why (for a skip).
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }

  // A libpq URL of the database `name`, dropped and created anew (empty).
  // "" when that fails.
  std::string FreshDatabase(const std::string& name);

  // Starts (once) a hot-standby replica of the cluster, streaming from it,
  // and returns the URL of database `name` on the replica; "" when that
  // fails. Rows reach the replica shortly after their commit.
  std::string ReplicaOf(const std::string& name);

  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

 private:
  PostgresCluster();
  // Runs a shell command as the cluster's user; true for status 0.
  bool AsOwner(const std::string& command) const;

  bool ok_ = false;
  std::string why_;
  std::string bin_;     // folder of initdb, pg_ctl, psql
  std::string folder_;  // the temporary folder: data/, the socket, the log
  std::string user_;    // "" when not root: the current user
  bool replica_ = false;
};

}  // namespace zq::test
