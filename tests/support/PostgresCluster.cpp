/*
 * Runs a private PostgreSQL server for the test process. Shared builds it once. The constructor
 * finds the binaries, picks a user to run the server as when root, makes a temporary folder, runs
 * initdb and starts the server; at the first failing step it records why_ and leaves ok_ false.
 * FreshDatabase and ReplicaOf return "" unless ok_, and every server command goes through the
 * shell via AsOwner. The destructor stops whatever was started and removes the folder.
 */
#include "support/PostgresCluster.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace zq::test {
namespace {

constexpr char kPort[] = "5432";  // only names the socket file: no TCP listener
constexpr char kReplicaPort[] = "5433";

// Takes the lexicographically greatest version folder holding both initdb and pg_ctl; "" when none
// exists or the parent folder is missing.
std::string FindBin() {
  std::error_code ec;
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string bin = entry.path().string() + "/bin";
    if (::access((bin + "/initdb").c_str(), X_OK) == 0 && ::access((bin + "/pg_ctl").c_str(), X_OK) == 0 &&
        bin > best) {
      best = bin;
    }
  }
  return best;
}

}  // namespace

PostgresCluster& PostgresCluster::Shared() {
  // A function-local static: built on first call and destroyed at process exit, which stops the
  // servers.
  static PostgresCluster cluster;
  return cluster;
}

PostgresCluster::PostgresCluster() {
  bin_ = FindBin();
  if (bin_.empty()) {
    why_ = "no PostgreSQL server installed (/usr/lib/postgresql/*/bin/initdb); ./build.sh deps installs it";
    return;
  }
  if (::access("/usr/bin/psql", X_OK) != 0 && ::access((bin_ + "/psql").c_str(), X_OK) != 0) {
    why_ = "psql is missing";
    return;
  }
  if (::geteuid() == 0) {
    // The server refuses to run as root.
    for (const char* name : {"postgres", "nobody"}) {
      // The first of postgres, then nobody, that exists.
      if (::getpwnam(name)) {
        user_ = name;
        break;
      }
    }
    if (user_.empty() || ::access("/usr/sbin/runuser", X_OK) != 0) {
      why_ = "running as root without a user (postgres, nobody) or runuser to start PostgreSQL as";
      return;
    }
  }
  char folder[] = "/tmp/zq-pg-XXXXXX";
  if (!::mkdtemp(folder)) {
    why_ = "cannot make a folder under /tmp";
    return;
  }
  folder_ = folder;
  if (!user_.empty()) {
    const passwd* pw = ::getpwnam(user_.c_str());
    // The server user must own the folder to create data/, the socket and the logs in it.
    if (!pw || ::chown(folder, pw->pw_uid, pw->pw_gid) != 0) {
      why_ = "cannot hand " + folder_ + " to " + user_;
      return;
    }
  }
  const std::string data = folder_ + "/data";
  // Trust authentication lets any local connection act as role zq without a password.
  if (!AsOwner(bin_ + "/initdb -D " + data + " -U zq -A trust -E UTF8 --no-locale --no-sync > " + folder_ +
               "/initdb.log 2>&1")) {
    why_ = "initdb failed (see " + folder_ + "/initdb.log)";
    return;
  }
  // An empty listen_addresses leaves only the Unix socket in folder_.
  const std::string options = "-k " + folder_ + " -p " + kPort +
                              " -c listen_addresses= -c fsync=off"
                              " -c synchronous_commit=off -c max_connections=200";
  // -w waits, at most 60 seconds, until the server accepts connections.
  if (!AsOwner(bin_ + "/pg_ctl -D " + data + " -l " + folder_ + "/server.log -w -t 60 -o '" + options +
               "' start > /dev/null 2>&1")) {
    why_ = "pg_ctl start failed (see " + folder_ + "/server.log)";
    return;
  }
  ok_ = true;
}

PostgresCluster::~PostgresCluster() {
  if (folder_.empty()) return;
  // Immediate mode skips the shutdown checkpoint; the replica is stopped before its primary.
  if (replica_) AsOwner(bin_ + "/pg_ctl -D " + folder_ + "/replica -m immediate -w stop > /dev/null 2>&1");
  if (ok_) AsOwner(bin_ + "/pg_ctl -D " + folder_ + "/data -m immediate -w stop > /dev/null 2>&1");
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

bool PostgresCluster::AsOwner(const std::string& command) const {
  const std::string line =
      user_.empty() ? command : "/usr/sbin/runuser -u " + user_ + " -- sh -c \"" + command + "\"";
  const int status = std::system(line.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PostgresCluster::ReplicaOf(const std::string& name) {
  if (!ok_) return "";
  // A failed step leaves replica_ false, so a later call tries again.
  if (!replica_) {
    const std::string replica = folder_ + "/replica";
    // -R writes the standby settings into the copy, so the started copy follows the primary.
    if (!AsOwner(bin_ + "/pg_basebackup -h " + folder_ + " -p " + kPort + " -U zq -D " + replica +
                 " -R -X stream -c fast > " + folder_ + "/basebackup.log 2>&1")) {
      return "";
    }
    const std::string options = "-k " + folder_ + " -p " + kReplicaPort +
                                " -c listen_addresses= -c fsync=off -c hot_standby=on -c max_connections=200";
    if (!AsOwner(bin_ + "/pg_ctl -D " + replica + " -l " + folder_ + "/replica.log -w -t 60 -o '" + options +
                 "' start > /dev/null 2>&1")) {
      return "";
    }
    replica_ = true;
  }
  return "postgresql://zq@/" + name + "?host=" + folder_ + "&port=" + kReplicaPort;
}

std::string PostgresCluster::FreshDatabase(const std::string& name) {
  if (!ok_) return "";
  const std::string psql = ::access("/usr/bin/psql", X_OK) == 0 ? "/usr/bin/psql" : bin_ + "/psql";
  // WITH (FORCE) ends sessions still connected to the old database before it is dropped.
  const std::string command = psql + " -q -h " + folder_ + " -p " + kPort + " -U zq -d postgres" +
                              " -c 'DROP DATABASE IF EXISTS " + name + " WITH (FORCE)' -c 'CREATE DATABASE " +
                              name + "' > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return "postgresql://zq@/" + name + "?host=" + folder_ + "&port=" + kPort;
}

}  // namespace zq::test
