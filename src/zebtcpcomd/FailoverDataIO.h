// FailoverDataIO.h — one data I/O over redundant upstream links that moves to the next link when one fails.
#pragma once

#include "msgkit/dataio/DataIO.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

class FailoverDataIO;

/// Told when a `FailoverDataIO` drops its current link. Loop thread only.
class IFailoverNotifyTarget {
 public:
  virtual ~IFailoverNotifyTarget() = default;
  /// `io` has just removed its failed (or rotated) current link; its new current link,
  /// if any, is already in place.
  virtual void DataIOFailover(FailoverDataIO& io) = 0;
};

/// The upstream links of the hub combined: every call goes to the current (first) link;
/// a failing read, write or seek drops that link (`FailOver`) and is retried on the next,
/// so the caller sees -1 only once no link is left. Counted, held by `Ref`; owned by the
/// upstream session's gateway. Loop thread only (a serial link has its own I/O thread
/// behind its DataIO). The notify target is borrowed and must clear itself before it dies.
class FailoverDataIO : public DataIO {
 public:
  /// Log level of the failover lines the hub uses: critical.
  static constexpr int32_t kUpstreamFailoverLogLevel = 1;

  explicit FailoverDataIO(int32_t failoverLogLevel);
  ~FailoverDataIO() override;

  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Write(const uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Seek(int64_t offset, int32_t whence) override;
  /// The current link's answers; -1 (none, false) without links.
  [[nodiscard]] int64_t Position() const override;
  [[nodiscard]] uint64_t OutputStallLimit() const override;
  void FlushPendingOutput() override;
  /// Releases every link.
  void CloseStream() override;
  [[nodiscard]] int32_t SelectSocket() const override;
  [[nodiscard]] bool HasHeldOutput() const override;
  void WriteHeldOutput() override;

  /// Drops the current link, logs which way it went and tells the notify target.
  void FailOver();

  /// Appends a link (the last alternative). 0, or -1 on out of memory (logged).
  [[nodiscard]] int32_t AddChild(const DataIORef& child);
  [[nodiscard]] const Queue<DataIORef>& GetChildren() const { return children_; }
  [[nodiscard]] uint32_t GetNumChildren() const { return children_.GetNumItems(); }
  /// The link in use; null without links.
  [[nodiscard]] DataIORef GetCurrentChild() const;

  void SetNotifyTarget(IFailoverNotifyTarget* target) { notifyTarget_ = target; }
  [[nodiscard]] IFailoverNotifyTarget* GetNotifyTarget() const { return notifyTarget_; }
  [[nodiscard]] int32_t GetFailoverLogLevel() const { return failoverLogLevel_; }

 private:
  Queue<DataIORef> children_;
  int32_t failoverLogLevel_;
  IFailoverNotifyTarget* notifyTarget_ = nullptr;
};

using FailoverDataIORef = Ref<FailoverDataIO>;

/// Adds `newLink` to the combined upstream link: appended when `combined` already fails
/// over, paired with a plain `combined` into a new `FailoverDataIO` (critical log level;
/// on out of memory logged and `combined` left as it was), or taken as `combined` when
/// there is none yet, so a single link is used directly. A null `newLink` does nothing.
void AddUpstreamLink(const DataIORef& newLink, DataIORef& combined);

}  // namespace msgkit
