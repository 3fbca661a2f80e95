// The server of a stand-in network share (tests/scanner/StandInShare.h): serves the FUSE connection it is given
// (descriptor 3) from the folder named as its argument, or, with none, never answers anything. It runs as a process
// of its own, so that a test killed while a call waits on the share frees that call: the server dies with the test
// (its parent) and the kernel ends the connection, where a server inside the test would hold the test for good.
//   ox_test_share_server [disk]
// Reads commands from its standard input, a line each, and ends at its end; answers each with a line once it holds:
//   delay MS SPREAD   each answer MS late, and up to SPREAD more
//   listing MS [1]    only the answer that starts a listing MS late; with 1, of folders below the top only
//   stop N            after N more answers, read no request any more (a server gone midway)
//   untyped 0|1       listings give no kind with the names
//   listings          answers how many times the share's top folder was opened
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <linux/fuse.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFuse = 3;

std::mutex mutex;
std::condition_variable changed;
std::chrono::milliseconds delay{0}, spread{0}, listingDelay{0};
bool belowTopOnly = false;  // the listing delay holds for folders below the top only
int answersLeft = -1;
bool untyped = false;
int topListings = 0;

std::string disk;
std::map<uint64_t, std::string> paths{{FUSE_ROOT_ID, ""}};
std::map<std::string, uint64_t> nodes;
std::mt19937 randomness{7};

fuse_attr attrOf(const struct stat& st, uint64_t node) {
  fuse_attr attr{};
  attr.ino = node;
  attr.size = uint64_t(st.st_size);
  attr.blocks = uint64_t(st.st_blocks);
  attr.atime = uint64_t(st.st_atime);
  attr.mtime = uint64_t(st.st_mtime);
  attr.ctime = uint64_t(st.st_ctime);
  attr.mode = st.st_mode;
  attr.nlink = uint32_t(st.st_nlink);
  attr.uid = st.st_uid;
  attr.gid = st.st_gid;
  attr.blksize = 4096;
  return attr;
}

std::string pathOf(uint64_t node) { return disk + paths[node]; }

uint64_t nodeOf(const std::string& relative) {
  const auto found = nodes.find(relative);
  if (found != nodes.end()) return found->second;
  const uint64_t node = paths.size() + 1;
  paths[node] = relative;
  nodes[relative] = node;
  return node;
}

void reply(uint64_t unique, int error, const void* data = nullptr, size_t size = 0) {
  std::vector<char> out(sizeof(fuse_out_header) + size);
  const fuse_out_header header{uint32_t(out.size()), -error, unique};
  std::memcpy(out.data(), &header, sizeof header);
  if (size) std::memcpy(out.data() + sizeof header, data, size);
  [[maybe_unused]] const ssize_t written = ::write(kFuse, out.data(), out.size());
}

// Waits as long as the share is set to answer late.
void holdBack(const fuse_in_header& in, const char* body) {
  std::unique_lock hold(mutex);
  if (answersLeft > 0) --answersLeft;
  // A listing comes late once, at its start.
  const bool listing = in.opcode == FUSE_READDIR && reinterpret_cast<const fuse_read_in*>(body)->offset == 0 &&
                       !(belowTopOnly && in.nodeid == FUSE_ROOT_ID);
  auto wait = listing ? listingDelay : delay;
  if (spread.count() > 0) wait += std::chrono::milliseconds(randomness() % uint32_t(spread.count() + 1));
  if (in.opcode == FUSE_OPENDIR && in.nodeid == FUSE_ROOT_ID) ++topListings;
  hold.unlock();
  std::this_thread::sleep_for(wait);
}

void readdir(const fuse_in_header& in, const fuse_read_in& read) {
  bool kindless = false;
  {
    std::lock_guard hold(mutex);
    kindless = untyped;
  }
  DIR* dir = ::opendir(pathOf(in.nodeid).c_str());
  if (!dir) return reply(in.unique, errno);
  std::vector<char> out;
  uint64_t index = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (index++ < read.offset) continue;
    const size_t length = std::strlen(e->d_name);
    const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + length);
    if (out.size() + size > read.size) break;
    const size_t at = out.size();
    out.resize(at + size);
    fuse_dirent entry{};
    entry.ino = e->d_ino;
    entry.off = index;
    entry.namelen = uint32_t(length);
    entry.type = kindless ? uint32_t(DT_UNKNOWN) : uint32_t(e->d_type);
    std::memcpy(out.data() + at, &entry, FUSE_NAME_OFFSET);
    std::memcpy(out.data() + at + FUSE_NAME_OFFSET, e->d_name, length);
  }
  ::closedir(dir);
  reply(in.unique, 0, out.data(), out.size());
}

void answer(const fuse_in_header& in, const char* body) {
  switch (in.opcode) {
    case FUSE_INIT: {
      fuse_init_out init{};
      init.major = FUSE_KERNEL_VERSION;
      init.minor = FUSE_KERNEL_MINOR_VERSION;
      init.max_readahead = 65536;
      init.max_background = 16;
      init.congestion_threshold = 12;
      init.max_write = 65536;
      init.time_gran = 1;
      return reply(in.unique, 0, &init, sizeof init);
    }
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
      return;
    default:
      break;
  }
  holdBack(in, body);
  struct stat st {};
  switch (in.opcode) {
    case FUSE_LOOKUP: {
      // Nothing is cached: every look at a path asks the share, as a share whose files change under it.
      const std::string relative = paths[in.nodeid] + "/" + body;
      if (::lstat((disk + relative).c_str(), &st) != 0) return reply(in.unique, errno);
      fuse_entry_out entry{};
      entry.nodeid = nodeOf(relative);
      entry.attr = attrOf(st, entry.nodeid);
      return reply(in.unique, 0, &entry, sizeof entry);
    }
    case FUSE_GETATTR: {
      if (::lstat(pathOf(in.nodeid).c_str(), &st) != 0) return reply(in.unique, errno);
      fuse_attr_out out{};
      out.attr = attrOf(st, in.nodeid);
      return reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_READLINK: {
      char target[4096];
      const ssize_t n = ::readlink(pathOf(in.nodeid).c_str(), target, sizeof target);
      return n < 0 ? reply(in.unique, errno) : reply(in.unique, 0, target, size_t(n));
    }
    case FUSE_OPENDIR: {
      const fuse_open_out out{};
      return reply(in.unique, 0, &out, sizeof out);
    }
    case FUSE_RELEASEDIR:
      return reply(in.unique, 0);
    case FUSE_READDIR:
      return readdir(in, *reinterpret_cast<const fuse_read_in*>(body));
    default:  // newer kernels' STATX among them: they ask GETATTR instead
      return reply(in.unique, ENOSYS);
  }
}

// Requests past the last answer are left unread in the kernel, where a call waiting on one can still be killed.
void serve() {
  std::vector<char> buffer(size_t(1) << 20);
  for (;;) {
    {
      std::unique_lock hold(mutex);
      changed.wait(hold, [] { return answersLeft != 0; });
    }
    const ssize_t n = ::read(kFuse, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
      return;
    }
    if (size_t(n) < sizeof(fuse_in_header)) continue;
    fuse_in_header in{};
    std::memcpy(&in, buffer.data(), sizeof in);
    answer(in, buffer.data() + sizeof in);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Gone with the test that started it, whatever ended the test.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) return 1;
  if (argc > 1) {
    disk = argv[1];
    std::thread(serve).detach();
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string command;
    long a = 0, b = 0;
    char word[32] = {};
    if (std::sscanf(line.c_str(), "%31s %ld %ld", word, &a, &b) < 1) continue;
    command = word;
    std::lock_guard hold(mutex);
    if (command == "delay") {
      delay = std::chrono::milliseconds(a);
      spread = std::chrono::milliseconds(b);
    } else if (command == "listing") {
      listingDelay = std::chrono::milliseconds(a);
      belowTopOnly = b != 0;
    } else if (command == "stop") {
      answersLeft = int(a);
    } else if (command == "untyped") {
      untyped = a != 0;
    }
    std::printf("%d\n", topListings);
    std::fflush(stdout);
    changed.notify_all();
  }
  // The test is done with the share: leaving closes the connection, which ends every call still waiting on it.
  std::_Exit(0);
}
