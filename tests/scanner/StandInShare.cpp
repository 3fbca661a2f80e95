/*
 * Mounts a FUSE file system on a test folder and hands its kernel connection to a server process
 * of its own, spawned with one pipe for commands and one for answers. Each setter writes one
 * command line and blocks until the server's one-line reply. stopServer closes both pipes, which
 * ends the server, and reaps it; end() then unmounts with retries, while detach() and the
 * destructor unmount lazily. When any step fails, mounted() is false and every command answers 0.
 */
#include "tests/scanner/StandInShare.h"

#include <QFile>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "tests/support/TestUtil.h"

// Passed to posix_spawn so that the server runs with the test's environment.
extern char** environ;

namespace oxtest {

StandInShare::StandInShare(const QString& point, const QString& disk) : point_(QFile::encodeName(point)) {
  const int opened = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  // Without /dev/fuse every descriptor stays -1: nothing is mounted and send() answers 0.
  if (opened < 0) return;
  // Above the descriptors the server is given, so that handing it over as its descriptor 3 clears close-on-exec.
  const int fuse = ::fcntl(opened, F_DUPFD_CLOEXEC, 10);
  ::close(opened);
  const QByteArray options = "fd=" + QByteArray::number(fuse) + ",rootmode=40000,user_id=" +
                             QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
  // A failed duplicate (-1) skips the mount rather than passing "fd=-1" to it.
  mounted_ = fuse >= 0 && ::mount("share", point_.constData(), "fuse", MS_NOSUID | MS_NODEV, options.constData()) == 0;
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (mounted_ && ::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // dup2 onto 0, 1 and 3 clears close-on-exec on the copies, so only these three reach the
    // server.
    posix_spawn_file_actions_adddup2(&actions, fuse, 3);
    const QByteArray program = OX_TEST_SHARE_SERVER, folder = QFile::encodeName(disk);
    char* argv[] = {const_cast<char*>(program.constData()),
                    disk.isEmpty() ? nullptr : const_cast<char*>(folder.constData()), nullptr};
    // posix_spawn leaves the pid unspecified on failure, hence the reset.
    if (::posix_spawn(&server_, program.constData(), &actions, nullptr, argv, environ) != 0) server_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // The parent drops the server's pipe ends, so closing commands_ gives the server end of input
  // and reads on answers_ end once it exits.
  for (const int fd : {in[0], out[1]})
    if (fd >= 0) ::close(fd);
  commands_ = in[1];
  answers_ = out[0];
  // The server alone holds the connection now: it ends when the server does.
  if (fuse >= 0) ::close(fuse);
  // A mount that no server answers is taken off at once.
  if (mounted_ && server_ < 0) {
    ::umount2(point_.constData(), MNT_DETACH);
    mounted_ = false;
  }
}

StandInShare::~StandInShare() {
  stopServer();
  if (mounted_) ::umount2(point_.constData(), MNT_DETACH);
}

int StandInShare::send(const QByteArray& command) {
  if (commands_ < 0) return 0;
  const QByteArray line = command + '\n';
  if (::write(commands_, line.constData(), size_t(line.size())) != line.size()) return 0;
  // Once the server answers, the command holds.
  QByteArray answer;
  // Reads a byte at a time up to the newline or end of input; an empty answer converts to 0.
  char c = 0;
  while (::read(answers_, &c, 1) == 1 && c != '\n') answer += c;
  return answer.toInt();
}

void StandInShare::setDelay(std::chrono::milliseconds delay, std::chrono::milliseconds spread) {
  send("delay " + QByteArray::number(qint64(delay.count())) + " " + QByteArray::number(qint64(spread.count())));
}

void StandInShare::setListingDelay(std::chrono::milliseconds delay, bool belowTopOnly) {
  send("listing " + QByteArray::number(qint64(delay.count())) + (belowTopOnly ? " 1" : ""));
}

void StandInShare::stopAfter(int answers) { send("stop " + QByteArray::number(answers)); }

void StandInShare::setUntyped(bool untyped) { send(untyped ? "untyped 1" : "untyped 0"); }

int StandInShare::topListings() { return send("listings"); }

// Pipes close before waitpid: the server leaves only at end of its input, so waiting first would
// never return.
void StandInShare::stopServer() {
  for (int* fd : {&commands_, &answers_})
    if (*fd >= 0) ::close(std::exchange(*fd, -1));
  if (server_ > 0) {
    int status = 0;
    ::waitpid(std::exchange(server_, -1), &status, 0);
  }
}

bool StandInShare::end() {
  stopServer();
  // A plain unmount fails while calls still use the share; it is retried under spinUntil with the
  // limit 10000, and mounted_ stays true if it never succeeds.
  if (mounted_) mounted_ = !spinUntil([&] { return ::umount2(point_.constData(), 0) == 0; }, 10000);
  return !mounted_;
}

void StandInShare::detach() {
  if (mounted_) mounted_ = ::umount2(point_.constData(), MNT_DETACH) != 0;
}

}  // namespace oxtest
