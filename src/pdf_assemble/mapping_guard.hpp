// Keeps a mapped file that another program shortens, or that the system can
// no longer read (a drive pulled out, a share gone), from ending the
// program: the system answers a read of such a page with SIGBUS. Each such
// page of a guarded range is replaced with zeros and the loss noted, so the
// reading goes on; whoever read the range asks whether anything was lost
// before trusting what it read.
#pragma once

#include <cstddef>
#include <optional>

namespace sheafmill {

class GuardedRange {
  public:
    // Guards the bytes [begin, begin + size). Nothing is guarded when too
    // many ranges are guarded already (guarded() is false).
    GuardedRange(const void* begin, std::size_t size);
    ~GuardedRange();
    GuardedRange(const GuardedRange&) = delete;
    GuardedRange& operator=(const GuardedRange&) = delete;

    bool guarded() const { return slot_ >= 0; }
    // Where in the range the first lost page was read, if one was.
    std::optional<std::size_t> first_loss() const;

  private:
    int slot_ = -1;
};

}  // namespace sheafmill
