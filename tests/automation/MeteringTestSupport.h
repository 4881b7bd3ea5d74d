// MeteringTestSupport.h — hand-built "MT" metering datagrams and a socket provider without sockets.
#pragma once

#include "automation/IBroadcastUDPSocketProvider.h"
#include "automation/UDPBroadcastUpdateGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace msgkit::gwtest {

/// Datagram bytes written out field by field, little-endian: "MT", two unread bytes,
/// the slot, one unread byte, then the sections.
class Datagram {
 public:
  explicit Datagram(uint8_t slot) : bytes_{'M', 'T', 0xEE, 0xEE, slot, 0xEE} {}
  /// A section: c0, c1, first index, c4, payload length (the real one unless given),
  /// then the payload bytes.
  Datagram& Section(int16_t c0, int16_t c1, uint16_t first, int16_t c4, std::initializer_list<uint8_t> payload,
                    int32_t claimedLength = -1) {
    Put16(uint16_t(c0));
    Put16(uint16_t(c1));
    Put16(first);
    Put16(uint16_t(c4));
    Put16(uint16_t(claimedLength >= 0 ? claimedLength : int32_t(payload.size())));
    bytes_.insert(bytes_.end(), payload);
    return *this;
  }
  Datagram& Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  ByteBufferRef Buffer() const { return ObtainByteBufferFromPool(uint32_t(bytes_.size()), bytes_.data()); }

 private:
  void Put16(uint16_t v) {
    bytes_.push_back(uint8_t(v & 0xFF));
    bytes_.push_back(uint8_t(v >> 8));
  }
  std::vector<uint8_t> bytes_;
};

/// A socket object without a socket that counts how many of its kind are alive.
class FakeSocketObject : public IBroadcastUDPSocketObject {
 public:
  FakeSocketObject(UDPBroadcastUpdateGateway* gateway, uint32_t key, int* alive)
      : IBroadcastUDPSocketObject(gateway, key), alive_(alive) {
    ++*alive_;
  }
  ~FakeSocketObject() override { --*alive_; }

 private:
  int* alive_;
};

/// Hands out FakeSocketObjects, or nothing while `refuse` is set.
class FakeSocketProvider : public IBroadcastUDPSocketProvider {
 public:
  int alive = 0;
  int made = 0;
  bool refuse = false;
  BroadcastUDPSocketObjectRef CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                             uint32_t key) override {
    if (refuse) return BroadcastUDPSocketObjectRef();
    ++made;
    return BroadcastUDPSocketObjectRef(NewObject<FakeSocketObject>(gateway, key, &alive));
  }
};

}  // namespace msgkit::gwtest
