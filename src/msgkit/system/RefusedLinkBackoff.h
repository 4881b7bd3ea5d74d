// RefusedLinkBackoff.h — tells a server that closes each link as soon as it is made from one that went away, and spaces the retries.
#pragma once

#include <cstdint>

namespace msgkit {

/// A client that keeps its link to a server up watches each link's life with this: a link
/// that ends within `quickMicros` of being made, before any data came over it, was
/// refused (a server closes at once what it does not admit), and retrying it at once
/// only spins. After refusals the pause
/// before the next attempt doubles from `firstPauseMicros` up to `maxPauseMicros`; a
/// link that lives longer starts the count again.
class RefusedLinkBackoff {
 public:
  RefusedLinkBackoff(uint64_t firstPauseMicros, uint64_t maxPauseMicros, uint64_t quickMicros = 1'000'000)
      : firstPauseMicros_(firstPauseMicros), maxPauseMicros_(maxPauseMicros), quickMicros_(quickMicros) {}

  /// A link was made at `nowMicros`.
  void LinkMade(uint64_t nowMicros) {
    madeAtMicros_ = nowMicros;
    linkUp_ = true;
    received_ = false;
  }
  /// The link carried data from the server: it was admitted, however soon it ends.
  void DataReceived() { received_ = true; }
  /// The link made last ended at `nowMicros` (ignored when none is up). True when this
  /// is the first refusal of a run: the time to say, once, why the client backs off.
  [[nodiscard]] bool LinkEnded(uint64_t nowMicros);
  /// Refusals in a row so far.
  [[nodiscard]] uint32_t Refusals() const { return refusals_; }
  /// The pause before the next attempt: 0 unless the last links were refused.
  [[nodiscard]] uint64_t PauseMicros() const;

 private:
  uint64_t firstPauseMicros_;
  uint64_t maxPauseMicros_;
  uint64_t quickMicros_;
  uint64_t madeAtMicros_ = 0;
  bool linkUp_ = false;
  bool received_ = false;
  uint32_t refusals_ = 0;
};

}  // namespace msgkit
