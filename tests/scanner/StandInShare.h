// A network share as the helper meets one, for the scan tests: a FUSE file system over a folder of the test's, served
// by a process of its own (helpers/share_server.cpp), whose answers can come late or stop coming. Mounting needs root
// and a mount namespace of the test's own.
#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>
#include <sys/types.h>

namespace oxtest {

class StandInShare {
 public:
  // Mounts a share of `disk` on `point`. With no disk, the share never answers anything: a server gone before the
  // first request.
  explicit StandInShare(const QString& point, const QString& disk = {});
  ~StandInShare();
  StandInShare(const StandInShare&) = delete;
  StandInShare& operator=(const StandInShare&) = delete;
  bool mounted() const { return mounted_; }

  // Each answer from now on comes `delay` late, and up to `spread` more, drawn anew for each.
  void setDelay(std::chrono::milliseconds delay, std::chrono::milliseconds spread = {});
  // Only the answer that starts a listing comes `delay` late: a big folder listed over a slow link. `belowTopOnly`:
  // the top's listing comes at once (a share that keeps it at hand).
  void setListingDelay(std::chrono::milliseconds delay, bool belowTopOnly = false);
  // After `answers` more answers, no request is answered any more: a server gone midway.
  void stopAfter(int answers);
  // Listings give no kind with the names, as some file systems do: the walk has to ask each entry's.
  void setUntyped(bool untyped);
  // How many times the share's top folder was opened to be listed.
  int topListings();

  // The share answers again, as unmounted: every call waiting on it ends with an error, and it is unmounted.
  bool end();
  // Taken off its folder as a lazy unmount takes it, while calls still wait on it: they wait on until end().
  void detach();

 private:
  // Answers the server's answer: the top folder's listings so far.
  int send(const QByteArray& command);
  void stopServer();

  QByteArray point_;
  bool mounted_ = false;
  pid_t server_ = -1;
  int commands_ = -1;  // the server's standard input
  int answers_ = -1;  // its standard output
};

}  // namespace oxtest
