// TapxWaveFormData.cpp — waveform chunk requests, their answers, channel and merged peaks, resampling.
#include "tapxd/TapxWaveFormData.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// Fetches the peak bytes of one waveform overview in chunks and turns them into column values for
// drawing. RequestNextChunk derives a key from the current counts and sends it;
// KeyedValuesReceived accepts the answer to that key, copies its bytes behind those already held,
// tells the listener and asks for the next chunk. One received count is shared by all channels and
// drives the keys, the copying and the merging. Channel buffers are created on first use, and the
// merged buffer catches up when it is asked for. ResamplePeaks works on plain arrays and touches
// no request state.
ControlPointAddressSetRef WaveformRequestAddress(const ControlPointAddress& address) {
  Ref<SingleAddressSet> set(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (set) set->SetAddress(address);
  return set;
}

// Looks only at the first address and the first value, and writes the outputs only when both
// exist.
bool FirstWaveformPair(const ControlPointAddressSetRef& addresses, const ControlPointValueSetRef& values,
                       ControlPointAddress& address, ControlPointValue& value) {
  if (!addresses || !values) return false;
  AddressIteratorRef a;
  ValueIteratorRef v;
  if (addresses->GetIterator(a) != 0 || !a || values->GetIterator(v) != 0 || !v) return false;
  const ControlPointAddress* firstAddress = a->GetNextAddress();
  const ControlPointValue* firstValue = v->GetNextValue();
  if (firstAddress == nullptr || firstValue == nullptr) return false;
  address = *firstAddress;
  value = *firstValue;
  return true;
}

void AppendNumber(String& text, int64_t value) {
  char digits[32];
  (void)std::snprintf(digits, sizeof(digits), "_%" PRId64, value);
  text = text + digits;
}

}  // namespace

TapxWaveFormData::TapxWaveFormData(ITapxWaveformListener* listener, int32_t serial,
                                   IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address,
                                   uint32_t peakCount, int64_t rangeStart, int64_t rangeEnd)
    : IControlPointValueSubscriber(gateway),
      listener_(listener),
      serial_(serial),
      address_(address),
      peakCount_(peakCount),
      rangeStart_(rangeStart),
      rangeEnd_(rangeEnd) {}

TapxWaveFormData::~TapxWaveFormData() = default;

// The key holds the number of missing bytes, the time of the first missing one, the range end and
// the quality. With 250 of 1000 peaks received over [0, 480000) it is
// __tapx_wf_750_120000_480000_500000. A zero peak count divides by 1 instead.
String TapxWaveFormData::MakeChunkKey() const {
  char head[48];
  (void)std::snprintf(head, sizeof(head), "%s%lu", kWaveformKeyPrefix, (unsigned long)(peakCount_ - receivedCount_));
  String key(head);
  // In 64 bits: the range times the count reaches far past 32.
  const __int128 offset = __int128(rangeEnd_ - rangeStart_) * receivedCount_ / (peakCount_ == 0 ? 1 : peakCount_);
  AppendNumber(key, rangeStart_ + int64_t(offset));
  AppendNumber(key, rangeEnd_);
  AppendNumber(key, kWaveformRequestQuality);
  return key;
}

int32_t TapxWaveFormData::RequestNextChunk() {
  if (receivedCount_ >= peakCount_) return 0;
  IControlPointValueUpdateGateway* gateway = GetGateway();
  if (gateway == nullptr) return -1;
  // Stored before the call, so that an answer delivered during it would already match.
  requestKey_ = MakeChunkKey();
  return gateway->RequestKeyedValues(requestKey_, WaveformRequestAddress(address_), 0, this);
}

int32_t TapxWaveFormData::SetChannelCount(uint32_t count) {
  while (channelPeaks_.GetNumItems() > count) (void)channelPeaks_.RemoveItemAt(channelPeaks_.GetNumItems() - 1);
  while (channelPeaks_.GetNumItems() < count) {
    // Only an empty reference is added; GetChannelPeaks allocates the buffer when the channel is
    // first used.
    if (channelPeaks_.AppendItem(ByteBufferRef()) != 0) return -1;
  }
  return 0;
}

const uint8_t* TapxWaveFormData::GetChannelPeaks(int32_t channel) {
  const uint32_t count = channelPeaks_.GetNumItems();
  // A single channel needs no merged copy, so its own buffer is returned.
  if (channel < 0 && count == 1) channel = 0;
  if (channel >= 0) {
    if (uint32_t(channel) >= count) return nullptr;
    ByteBufferRef& buffer = channelPeaks_.GetItemAt(uint32_t(channel));
    if (!buffer) buffer = ObtainByteBufferFromPool(peakCount_);  // zero-filled; logged when it fails
    return buffer ? buffer->GetBuffer() : nullptr;
  }
  if (count == 0) return nullptr;
  if (!mergedPeaks_) {
    // Must start zero-filled, because merging takes the maximum of what is already there.
    mergedPeaks_ = ObtainByteBufferFromPool(peakCount_);
    if (!mergedPeaks_) return nullptr;
    mergedCount_ = 0;
  }
  uint8_t* merged = mergedPeaks_->GetBuffer();
  // Only bytes that arrived since the last merge are folded in: going from 250 to 400 received
  // reads 250 to 399. If a channel buffer is unavailable, mergedCount_ stays put and the next call
  // repeats the work, which a maximum tolerates.
  if (mergedCount_ < receivedCount_) {
    for (uint32_t c = 0; c < count; ++c) {
      const uint8_t* peaks = GetChannelPeaks(int32_t(c));
      if (peaks == nullptr) return nullptr;
      for (uint32_t i = mergedCount_; i < receivedCount_; ++i) merged[i] = std::max(merged[i], peaks[i]);
    }
    mergedCount_ = receivedCount_;
  }
  return merged;
}

void TapxWaveFormData::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                           const ControlPointValueSetRef& values) {
  // The key changes with the received count, so a late or repeated answer to an earlier chunk is
  // ignored here.
  if (stopped_ || key != requestKey_) return;
  ControlPointAddress address;
  ControlPointValue value;
  if (!FirstWaveformPair(addresses, values, address, value) || address != address_) return;
  MessageRef reply;
  if (value.GetType() == kValueTypeMessage && value.GetMessage()) reply = DecompressMessage(value.GetMessage());
  const uint32_t items = reply ? reply->CountFieldItems("wfres", kRawTypeCode) : 0;
  if (SetChannelCount(items) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    stopped_ = true;  // the gesture ends here; what arrived stays
    if (listener_ != nullptr) listener_->WaveformBytesArrived(*this);
    return;
  }
  const uint32_t missing = peakCount_ - receivedCount_;
  uint32_t most = 0;
  for (uint32_t i = 0; i < items; ++i) {
    const void* data = nullptr;
    uint32_t size = 0;
    // An unreadable item skips only its own channel; the others still get their bytes.
    if (reply->LocateItemData("wfres", kRawTypeCode, i, data, &size) != 0 || data == nullptr) continue;
    // Capping at the missing count keeps the copy inside the buffer and receivedCount_ at or below
    // peakCount_, so the subtraction above cannot wrap.
    const uint32_t m = std::min(size, missing);
    uint8_t* peaks = const_cast<uint8_t*>(GetChannelPeaks(int32_t(i)));
    if (peaks == nullptr) continue;
    std::memcpy(peaks + receivedCount_, data, m);
    most = std::max(most, m);
  }
  // The count advances by the longest item. If two channels bring 100 and 80 bytes, it grows by
  // 100 and the second channel keeps zeros in its last 20.
  receivedCount_ += most;
  if (listener_ != nullptr) listener_->WaveformBytesArrived(*this);
  // Runs after the listener, so a Stop() made there prevents the request. Without the test for
  // most, an answer with no bytes would repeat the same key endlessly.
  if (most > 0 && !stopped_ && receivedCount_ < peakCount_) (void)RequestNextChunk();
}

// All peakCount bytes must be readable even if fewer have arrived, since the neighbour or the end
// of a column's slice can lie past received.
uint32_t ResamplePeaks(const uint8_t* peaks, uint32_t peakCount, uint32_t received, uint32_t width, uint8_t* out) {
  const uint32_t l = peakCount;
  const uint32_t r = std::min(received, peakCount);
  if (l == 0 || width == 0 || r == 0) return 0;
  if (width == l) {
    std::memcpy(out, peaks, r);
    return r;
  }
  // Handled apart because the divisor width - 1 would be 0.
  if (width == 1) {
    out[0] = peaks[0];
    return 1;
  }
  const float last = float(width - 1);
  uint32_t x = 0;
  if (width > l) {
    for (; x < width; ++x) {
      const float f = float(x) / last;
      // The last column has f = 1 and would land on l, one past the end.
      const uint32_t pos = std::min(uint32_t(float(l) * f), l - 1);
      if (pos >= r) break;
      const uint32_t next = std::min(pos + 1, l - 1);
      if (pos == next) {
        out[x] = peaks[pos];
        continue;
      }
      // The clamp keeps the weight from going negative. With 4 bytes on 7 columns, column 3 has
      // pos 2 but a scaled place of 1.5, so it takes byte 2 unchanged; column 1 lies at 0.5 and
      // averages bytes 0 and 1.
      const float c = std::clamp(float(l - 1) * f, float(pos), float(next));
      const float g = (c - float(pos)) / float(next - pos);
      out[x] = uint8_t(float(peaks[pos]) * (1.0f - g) + float(peaks[next]) * g);
    }
    return x;
  }
  for (; x < width; ++x) {
    const uint32_t pos = std::min(uint32_t(float(l) * (float(x) / last)), l - 1);
    if (pos >= r) break;
    // Slices include their end byte, so neighbours share it: 10 bytes on 5 columns give 0 to 2,
    // then 2 to 5.
    const uint32_t end = std::min(uint32_t(float(l) * (float(x + 1) / last)), l - 1);
    uint8_t value = peaks[pos];
    for (uint32_t i = pos + 1; i <= end; ++i) value = std::max(value, peaks[i]);
    out[x] = value;
  }
  return x;
}

}  // namespace msgkit
