// A small file system (tmpfs) mounted on a folder of ours for the length of a
// test: a removable drive, a drive that fills up, a drive made read-only.
// Tests skip themselves where mounting is not allowed.
#pragma once

#include <sys/mount.h>

#include <string>
#include <utility>

namespace vm::test {

class SmallDrive {
 public:
  // `options` as tmpfs takes them ("size=64k", "nr_inodes=8").
  explicit SmallDrive(std::string at, std::string options = "size=1m")
      : at_(std::move(at)), options_(std::move(options)) {}
  ~SmallDrive() { unmount(); }
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  bool mount() {
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options_.c_str()) == 0;
    return mounted_;
  }
  // From now on nothing on the drive can be written, whoever asks.
  bool make_read_only() {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) == 0;
  }
  void unmount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
  const std::string& path() const { return at_; }

 private:
  std::string at_;
  std::string options_;
  bool mounted_ = false;
};

}  // namespace vm::test
