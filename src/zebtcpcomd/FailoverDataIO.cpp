// FailoverDataIO.cpp — one data I/O over redundant upstream links that moves to the next link when one fails.
#include "zebtcpcomd/FailoverDataIO.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

FailoverDataIO::FailoverDataIO(int32_t failoverLogLevel) : failoverLogLevel_(failoverLogLevel) {}

FailoverDataIO::~FailoverDataIO() = default;

DataIORef FailoverDataIO::GetCurrentChild() const { return children_.HasItems() ? children_.Head() : DataIORef(); }

int32_t FailoverDataIO::AddChild(const DataIORef& child) {
  if (!child) return -1;
  return children_.AppendItem(child);  // the queue logs its own out-of-memory line
}

int32_t FailoverDataIO::Read(uint8_t* buffer, uint32_t size) {
  while (children_.HasItems()) {
    // Hold the link: a notify target may change the children while we still use it.
    const DataIORef child = children_.Head();
    const int32_t result = child->Read(buffer, size);
    if (result >= 0) return result;
    FailOver();
  }
  return -1;
}

int32_t FailoverDataIO::Write(const uint8_t* buffer, uint32_t size) {
  while (children_.HasItems()) {
    const DataIORef child = children_.Head();
    const int32_t result = child->Write(buffer, size);
    if (result >= 0) return result;
    FailOver();
  }
  return -1;
}

int32_t FailoverDataIO::Seek(int64_t offset, int32_t whence) {
  while (children_.HasItems()) {
    const DataIORef child = children_.Head();
    if (child->Seek(offset, whence) == 0) return 0;
    FailOver();
  }
  return -1;
}

int64_t FailoverDataIO::Position() const { return children_.HasItems() ? children_.Head()->Position() : -1; }

uint64_t FailoverDataIO::OutputStallLimit() const {
  // Without links there is nothing to wait for: the same "-1" the other queries give.
  return children_.HasItems() ? children_.Head()->OutputStallLimit() : ~uint64_t{0};
}

void FailoverDataIO::FlushPendingOutput() {
  if (children_.HasItems()) children_.Head()->FlushPendingOutput();
}

void FailoverDataIO::CloseStream() { children_.RemoveAllItems(); }

int32_t FailoverDataIO::SelectSocket() const { return children_.HasItems() ? children_.Head()->SelectSocket() : -1; }

bool FailoverDataIO::HasHeldOutput() const { return children_.HasItems() && children_.Head()->HasHeldOutput(); }

void FailoverDataIO::WriteHeldOutput() {
  if (children_.HasItems()) children_.Head()->WriteHeldOutput();
}

void FailoverDataIO::FailOver() {
  if (children_.HasItems()) (void)children_.RemoveFirstItem();
  const uint32_t left = children_.GetNumItems();
  if (left > 0) {
    (void)WriteLogLine(failoverLogLevel_,
                       "FailoverDataIO:  Child IO errored out, failing over to next child (%lu children left)!\n",
                       static_cast<unsigned long>(left));
  } else {
    (void)WriteLogLine(failoverLogLevel_, "FailoverDataIO:  Child IO errored out, no backup children left!\n");
  }
  if (notifyTarget_ != nullptr) notifyTarget_->DataIOFailover(*this);
}

void AddUpstreamLink(const DataIORef& newLink, DataIORef& combined) {
  if (!newLink) return;
  if (!combined) {
    combined = newLink;
    return;
  }
  if (FailoverDataIO* failover = dynamic_cast<FailoverDataIO*>(combined.GetItem()); failover != nullptr) {
    (void)failover->AddChild(newLink);  // logged by the queue; the link is then left out
    return;
  }
  FailoverDataIO* made = NewObject<FailoverDataIO>(FailoverDataIO::kUpstreamFailoverLogLevel);
  if (made == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  const DataIORef madeRef(made);
  if (made->AddChild(combined) != 0 || made->AddChild(newLink) != 0) return;  // logged; combined unchanged
  combined = madeRef;
}

}  // namespace msgkit
