// A network share as the helper meets one, for the scan tests: a FUSE file system over a folder of the test's, served
// from /dev/fuse on a thread of the test's own, whose answers can come late or stop coming. Mounting needs root and a
// mount namespace of the test's own.
#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

namespace oxtest {

class StandInShare {
 public:
  // Mounts a share of `disk` on `point`. With no disk, the share never answers anything: a server gone before the
  // first request.
  explicit StandInShare(const QString& point, const QString& disk = {});
  ~StandInShare();
  StandInShare(const StandInShare&) = delete;
  StandInShare& operator=(const StandInShare&) = delete;
  bool mounted() const;

  // Each answer from now on comes `delay` late, and up to `spread` more, drawn anew for each.
  void setDelay(std::chrono::milliseconds delay, std::chrono::milliseconds spread = {});
  // Only the answers to listings come `delay` late: a big folder listed over a slow link.
  void setListingDelay(std::chrono::milliseconds delay);
  // After `answers` more answers, no request is answered any more: a server gone midway.
  void stopAfter(int answers);
  // Listings give no kind with the names, as some file systems do: the walk has to ask each entry's.
  void setUntyped(bool untyped);
  // How many times the share's top folder was opened to be listed.
  int topListings() const;

  // The share answers again, as unmounted: every call waiting on it ends with an error, and it is unmounted.
  bool end();

 private:
  struct Server;
  QByteArray point_;
  int fd_ = -1;
  bool mounted_ = false;
  std::shared_ptr<Server> server_;
};

}  // namespace oxtest
