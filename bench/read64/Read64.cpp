// zq-read64 [--jobs N] PATH...
//
// Walks each PATH with N threads (default: one per core) and reads the first
// 64 bytes of every regular file: the least a scan of the same tree must do,
// so bench/scan-jobs.sh holds zqscan against it. The walk keeps the
// scanner's rules: links are never followed, a walk stays on the mount of
// the folder it started from, and kernel interfaces (/proc, /sys) are not
// entered. Prints the files and folders it went through and the wall time.
//
// The plainest calls the system offers are the point of a yardstick, so this
// program calls them directly rather than through src/platform.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Folder {
  std::string path;  // with a trailing '/'
  dev_t device;      // the mount its walk stays on
};

// Folders still to list, and how many threads are listing one: the walk is
// over when both are none.
class FolderQueue {
 public:
  void Push(Folder folder) {
    {
      std::lock_guard guard(lock_);
      folders_.push_back(std::move(folder));
    }
    changed_.notify_one();
  }
  // The next folder; false once every folder has been listed.
  bool Pop(Folder& folder) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return !folders_.empty() || busy_ == 0; });
    if (folders_.empty()) return false;
    folder = std::move(folders_.front());
    folders_.pop_front();
    ++busy_;
    return true;
  }
  void Done() {
    std::lock_guard guard(lock_);
    if (--busy_ == 0 && folders_.empty()) changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Folder> folders_;
  int busy_ = 0;
};

std::atomic<long long> g_files{0}, g_folders{0}, g_unreadable{0};

bool OnPseudoFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

void ReadFirstBytes(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ++g_unreadable;
    return;
  }
  char bytes[64];
  if (::read(fd, bytes, sizeof bytes) < 0) ++g_unreadable;
  ::close(fd);
  ++g_files;
}

void List(FolderQueue& queue, const Folder& folder) {
  const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ++g_unreadable;
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != folder.device || OnPseudoFileSystem(fd)) {
    ::close(fd);
    return;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    ++g_unreadable;
    return;
  }
  ++g_folders;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat entrySt {};
      if (::fstatat(::dirfd(dir), name, &entrySt, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(entrySt.st_mode) ? DT_DIR : S_ISREG(entrySt.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      queue.Push({folder.path + name + "/", folder.device});
    } else if (type == DT_REG) {
      ReadFirstBytes(::dirfd(dir), name);
    }
  }
  ::closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned jobs = std::thread::hardware_concurrency();
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
      if (jobs == 0) {
        std::fprintf(stderr, "zq-read64: --jobs needs a number of 1 or more\n");
        return 2;
      }
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: zq-read64 [--jobs N] PATH...\n");
      return 2;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: zq-read64 [--jobs N] PATH...\n");
    return 2;
  }
  if (jobs == 0) jobs = 1;

  const auto started = std::chrono::steady_clock::now();
  FolderQueue queue;
  for (std::string path : paths) {
    // A named folder is entered even through a link, as the scanner does
    // for a path it is given; below it, links are not followed.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      std::fprintf(stderr, "zq-read64: %s: %s\n", path.c_str(), std::strerror(errno));
      return 2;
    }
    if (S_ISREG(st.st_mode)) {
      ReadFirstBytes(AT_FDCWD, path.c_str());
      continue;
    }
    if (!S_ISDIR(st.st_mode)) continue;
    if (const char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(const_cast<char*>(real));
    }
    if (path.back() != '/') path += '/';
    queue.Push({path, st.st_dev});
  }
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < jobs; ++t) {
    threads.emplace_back([&queue] {
      for (Folder folder; queue.Pop(folder);) {
        List(queue, folder);
        queue.Done();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("Files: %lld\nFolders: %lld\nUnreadable: %lld\nThreads: %u\nTime: %.3f s\n", g_files.load(),
              g_folders.load(), g_unreadable.load(), jobs, seconds);
  return 0;
}
