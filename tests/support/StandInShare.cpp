/*
 * Serves a small FUSE file system from /dev/fuse on a thread of its own. It answers the kernel's
 * lookup, attribute, link and listing requests by mirroring a real folder through lstat, readlink
 * and readdir. The constructor mounts the share and starts Server::serve only when a folder is
 * given; without one, no request is ever read. The test-facing setters change the delay, stop and
 * listing settings under Server::mutex, and holdBack reads them for each request. halt wakes a
 * pending wait through the condition variable and the poll through the eventfd, then joins the
 * thread. end also closes the device and retries the unmount.
 */
#include "tests/support/StandInShare.h"

#include <QFile>
#include <QHash>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/TestUtil.h"

namespace oxtest {

namespace {

constexpr uint32_t kStatx = 52;  // newer kernels ask it; answered as not supported, they ask GETATTR instead

// The reported inode is the share's node id, not the disk's inode. blksize is always 4096.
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

}  // namespace

struct StandInShare::Server {
  int fd = -1;
  // serve polls this eventfd beside the device; halt writes to it to end the loop.
  int wake = ::eventfd(0, EFD_CLOEXEC);
  QByteArray disk;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable stopping;
  bool stop = false;
  std::chrono::milliseconds delay{0}, spread{0}, listingDelay{0};
  // -1 means no limit. 0 means every further request is dropped.
  int answersLeft = -1;
  bool untyped = false;
  int topListings = 0;
  // The fixed seed makes the drawn delays repeat from run to run.
  std::mt19937 random{7};
  // The root node maps to the empty relative path. nodes is the reverse map, so looking up a path
  // again gives the same id.
  QHash<uint64_t, QByteArray> paths{{FUSE_ROOT_ID, {}}};
  QHash<QByteArray, uint64_t> nodes;

  ~Server() {
    if (wake >= 0) ::close(wake);
  }

  QByteArray pathOf(uint64_t node) const { return disk + paths.value(node); }

  uint64_t nodeOf(const QByteArray& relative) {
    auto it = nodes.constFind(relative);
    if (it != nodes.constEnd()) return *it;
    // Entries are never removed, so ids stay dense: with only the root (1) present, the first new
    // path gets 2 and the next gets 3.
    const uint64_t node = uint64_t(paths.size()) + 1;
    paths.insert(node, relative);
    nodes.insert(relative, node);
    return node;
  }

  void reply(uint64_t unique, int error, const void* data = nullptr, size_t size = 0) {
    std::vector<char> out(sizeof(fuse_out_header) + size);
    // FUSE expects the error as a negative number. The header's length covers the header plus the
    // payload.
    fuse_out_header header{uint32_t(out.size()), -error, unique};
    std::memcpy(out.data(), &header, sizeof header);
    if (size) std::memcpy(out.data() + sizeof header, data, size);
    [[maybe_unused]] const ssize_t written = ::write(fd, out.data(), out.size());
  }

  // Waits as long as the share is set to answer late, or less where it is being stopped; answers whether to answer
  // at all.
  bool holdBack(const fuse_in_header& in, const char* body) {
    std::unique_lock hold(mutex);
    // A dropped request gets no reply, so the caller waits until the share ends.
    if (answersLeft == 0) return false;
    if (answersLeft > 0) --answersLeft;
    // A listing comes late once, at its start.
    const bool listing = in.opcode == FUSE_READDIR && reinterpret_cast<const fuse_read_in*>(body)->offset == 0;
    auto wait = listing ? listingDelay : delay;
    // The spread adds 0 to spread ms, both ends included: spread 50 adds between 0 and 50.
    if (spread.count() > 0) wait += std::chrono::milliseconds(random() % uint32_t(spread.count() + 1));
    // The wait returns early with true once stop is set, so no answer is sent when halting.
    return !stopping.wait_for(hold, wait, [&] { return stop; });
  }

  void answer(const fuse_in_header& in, const char* body) {
    switch (in.opcode) {
      // INIT is answered before holdBack, so the mount completes whatever the delay or stop
      // settings are.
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
      // The kernel expects no reply to these.
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        return;
      default:
        break;
    }
    if (!holdBack(in, body)) return;
    // Counted after holdBack, so an open that gets dropped is not counted.
    if (in.opcode == FUSE_OPENDIR && in.nodeid == FUSE_ROOT_ID) {
      std::lock_guard hold(mutex);
      ++topListings;
    }
    struct stat st {};
    switch (in.opcode) {
      case FUSE_LOOKUP: {
        // The body of a lookup is the child's name, NUL-terminated, and is resolved under its
        // parent's path.
        const QByteArray relative = paths.value(in.nodeid) + "/" + QByteArray(body);
        // lstat reports a symbolic link as the link itself; READLINK gives its target.
        if (::lstat((disk + relative).constData(), &st) != 0) return reply(in.unique, errno);
        fuse_entry_out entry{};
        entry.nodeid = nodeOf(relative);
        entry.attr = attrOf(st, entry.nodeid);
        return reply(in.unique, 0, &entry, sizeof entry);
      }
      case FUSE_GETATTR: {
        if (::lstat(pathOf(in.nodeid).constData(), &st) != 0) return reply(in.unique, errno);
        fuse_attr_out out{};
        out.attr = attrOf(st, in.nodeid);
        return reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_READLINK: {
        char target[4096];
        const ssize_t n = ::readlink(pathOf(in.nodeid).constData(), target, sizeof target);
        // readlink does not terminate its output, so exactly n bytes are sent.
        return n < 0 ? reply(in.unique, errno) : reply(in.unique, 0, target, size_t(n));
      }
      case FUSE_OPENDIR: {
        fuse_open_out out{};
        // The handle is left at zero: READDIR opens the folder again by path each time.
        return reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_RELEASEDIR:
        return reply(in.unique, 0);
      case FUSE_READDIR:
        return readdir(in, *reinterpret_cast<const fuse_read_in*>(body));
      default:
        return reply(in.unique, ENOSYS);
    }
  }

  void readdir(const fuse_in_header& in, const fuse_read_in& read) {
    bool kindless = false;
    {
      std::lock_guard hold(mutex);
      kindless = untyped;
    }
    DIR* dir = ::opendir(pathOf(in.nodeid).constData());
    if (!dir) return reply(in.unique, errno);
    std::vector<char> out;
    uint64_t index = 0;
    while (const dirent* e = ::readdir(dir)) {
      // Entries before the kernel's offset are skipped. Each entry's off is its position plus one,
      // so the next read resumes after the last entry sent.
      if (index++ < read.offset) continue;
      const size_t length = std::strlen(e->d_name);
      // Each record is aligned to 8 bytes: the header plus the name "a" is 25 bytes, so the record
      // takes 32.
      const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + length);
      // Entries that do not fit in the kernel's buffer are left for its next READDIR, which starts
      // at the last off sent.
      if (out.size() + size > read.size) break;
      const size_t at = out.size();
      out.resize(at + size);
      fuse_dirent entry{};
      entry.ino = e->d_ino;
      entry.off = index;
      entry.namelen = uint32_t(length);
      entry.type = kindless ? uint32_t(DT_UNKNOWN) : uint32_t(e->d_type);
      // Only the header is copied; the padding after the name stays zero from resize.
      std::memcpy(out.data() + at, &entry, FUSE_NAME_OFFSET);
      std::memcpy(out.data() + at + FUSE_NAME_OFFSET, e->d_name, length);
    }
    ::closedir(dir);
    reply(in.unique, 0, out.data(), out.size());
  }

  void serve() {
    // 1 MiB is well over a request's size, given that max_write is 65536 plus the header.
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      // A readable eventfd means halt was called.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) {
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        continue;
      }
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0) {
        // ENOENT means the kernel dropped the request before it was read; the loop goes on.
        if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
        return;
      }
      // Reads shorter than a header are ignored.
      if (size_t(n) < sizeof(fuse_in_header)) continue;
      fuse_in_header in{};
      std::memcpy(&in, buffer.data(), sizeof in);
      answer(in, buffer.data() + sizeof in);
    }
  }

  // Sets stop under the lock so that holdBack's predicate sees it, wakes any delayed answer, wakes
  // poll through the eventfd, then waits for the thread to finish.
  void halt() {
    {
      std::lock_guard hold(mutex);
      stop = true;
    }
    stopping.notify_all();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    if (thread.joinable()) thread.join();
  }
};

StandInShare::StandInShare(const QString& point, const QString& disk)
    : point_(QFile::encodeName(point)), fd_(::open("/dev/fuse", O_RDWR | O_CLOEXEC)) {
  const QByteArray options = "fd=" + QByteArray::number(fd_) + ",rootmode=40000,user_id=" +
                             QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
  // rootmode is the octal file type of a directory. user_id and group_id are this process's own,
  // so it can reach the mount.
  mounted_ = fd_ >= 0 && ::mount("share", point_.constData(), "fuse", MS_NOSUID | MS_NODEV, options.constData()) == 0;
  // With no folder there is no server: the mount stays up, but nothing reads its requests.
  if (!mounted_ || disk.isEmpty()) return;
  server_ = std::make_shared<Server>();
  server_->fd = fd_;
  server_->disk = QFile::encodeName(disk);
  // The thread holds a raw pointer; server_ outlives it because halt joins before server_ is
  // released.
  server_->thread = std::thread([server = server_.get()] { server->serve(); });
}

StandInShare::~StandInShare() {
  // The thread is stopped before the device is closed, so it never reads a closed descriptor.
  // MNT_DETACH below unmounts lazily, even while the mount is busy.
  if (server_) server_->halt();
  if (fd_ >= 0) ::close(fd_);
  if (mounted_) ::umount2(point_.constData(), MNT_DETACH);
}

bool StandInShare::mounted() const { return mounted_; }

void StandInShare::setDelay(std::chrono::milliseconds delay, std::chrono::milliseconds spread) {
  if (!server_) return;
  std::lock_guard hold(server_->mutex);
  server_->delay = delay;
  server_->spread = spread;
}

void StandInShare::setListingDelay(std::chrono::milliseconds delay) {
  if (!server_) return;
  std::lock_guard hold(server_->mutex);
  server_->listingDelay = delay;
}

void StandInShare::stopAfter(int answers) {
  if (!server_) return;
  std::lock_guard hold(server_->mutex);
  server_->answersLeft = answers;
}

void StandInShare::setUntyped(bool untyped) {
  if (!server_) return;
  std::lock_guard hold(server_->mutex);
  server_->untyped = untyped;
}

int StandInShare::topListings() const {
  if (!server_) return 0;
  std::lock_guard hold(server_->mutex);
  return server_->topListings;
}

bool StandInShare::end() {
  if (server_) server_->halt();
  // Closing the device ends the connection, so calls still waiting on the share return with an
  // error.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  // A plain unmount fails while the mount is busy, so it is retried for up to 10 s. mounted_ stays
  // true if it never succeeds.
  if (mounted_) mounted_ = !spinUntil([&] { return ::umount2(point_.constData(), 0) == 0; }, 10000);
  return !mounted_;
}

}  // namespace oxtest
