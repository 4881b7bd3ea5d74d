// AbstractSessionIOPolicy.h — interface of the per-pass byte allowances that sessions share.
#pragma once

#include "msgkit/util/PulseNode.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

class AbstractReflectSession;

/// One session's claim on a policy in one direction. A null session means "no holder":
/// the session does not want to move bytes that way in this pass.
struct PolicyHolder {
  AbstractReflectSession* session = nullptr;
  bool isInput = false;
};

/// Decides, pass by pass of the server loop, whether and how many bytes the sessions that
/// share it may read or write. Held by `Ref`; one policy may serve many sessions of one
/// server and then divides its allowance among them. Loop thread only. A policy only
/// delays I/O; it reports no errors. It is a `PulseNode`, so it can wake the loop when
/// its allowance comes back.
class AbstractSessionIOPolicy : public PulseNode, public RefCountable {
 public:
  AbstractSessionIOPolicy() = default;
  ~AbstractSessionIOPolicy() override = default;

  /// A session installed this policy.
  virtual void PolicyHolderAdded(PolicyHolder holder) = 0;
  /// A session removed this policy or is being destroyed.
  virtual void PolicyHolderRemoved(PolicyHolder holder) = 0;
  /// Start of one pass's transfer decisions; called once per pass however many sessions
  /// hold the policy.
  virtual void BeginIO(uint64_t nowMicros) = 0;
  /// May `holder` move bytes in this pass?
  [[nodiscard]] virtual bool OkayToTransfer(PolicyHolder holder) = 0;
  /// Byte budget of an allowed holder for this pass.
  [[nodiscard]] virtual uint32_t GetMaxTransferChunkSize(PolicyHolder holder) = 0;
  /// How many bytes `holder` actually moved.
  virtual void BytesTransferred(PolicyHolder holder, uint32_t numBytes) = 0;
  /// End of the pass.
  virtual void EndIO(uint64_t nowMicros) = 0;

 private:
  friend class ReflectServer;
  bool hasBegun_ = false;       // BeginIO ran in the current pass
  bool inPassTable_ = false;    // already registered for the current pass
};

using AbstractSessionIOPolicyRef = Ref<AbstractSessionIOPolicy>;

}  // namespace msgkit
