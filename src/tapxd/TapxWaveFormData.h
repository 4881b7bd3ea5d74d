// TapxWaveFormData.h — one waveform overview request to a playback unit and the peak bytes received for it.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class TapxWaveFormData;

/// Prefix of the keys of waveform chunk requests.
inline constexpr const char* kWaveformKeyPrefix = "__tapx_wf_";
/// The fourth number of a chunk request key, handed on to the unit.
constexpr int64_t kWaveformRequestQuality = 500000;

/// Told when new peak bytes of a request arrived (to re-render and repaint).
class ITapxWaveformListener {
 public:
  virtual ~ITapxWaveformListener() = default;
  virtual void WaveformBytesArrived(TapxWaveFormData& data) = 0;
};

/// One overview request: per channel `peakCount` peak bytes (0..255) of equal slices of
/// the entry-relative range [rangeStart, rangeEnd), fetched chunk by chunk through keyed
/// requests. Each answer's "wfres" items (one per channel) carry the next bytes; each
/// answer with bytes asks for the next chunk until all arrived or the request is stopped.
/// Counts from the unit never grow a buffer: bytes past `peakCount` are dropped.
/// Reference-counted; GUI thread.
class TapxWaveFormData : public IControlPointValueSubscriber, public RefCountable {
 public:
  TapxWaveFormData(ITapxWaveformListener* listener, int32_t serial, IControlPointValueUpdateGateway* gateway,
                   const ControlPointAddress& address, uint32_t peakCount, int64_t rangeStart, int64_t rangeEnd);
  ~TapxWaveFormData() override;
  TapxWaveFormData(const TapxWaveFormData&) = delete;
  TapxWaveFormData& operator=(const TapxWaveFormData&) = delete;

  /// Asks for the missing bytes from the first one not yet received: 0 sent (or nothing
  /// missing), else the gateway's failure.
  [[nodiscard]] int32_t RequestNextChunk();
  /// The key of the chunk request for the current counts.
  [[nodiscard]] String MakeChunkKey() const;
  /// `peakCount` bytes of a channel (made zero-filled on first use); a negative channel is
  /// channel 0 of a one-channel request, else the per-byte maximum of all channels. Null
  /// past the channel count, without channels, or out of memory (logged).
  [[nodiscard]] const uint8_t* GetChannelPeaks(int32_t channel);

  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;

  void Stop() { stopped_ = true; }
  [[nodiscard]] bool IsStopped() const { return stopped_; }
  [[nodiscard]] bool IsComplete() const { return receivedCount_ >= peakCount_; }
  [[nodiscard]] int32_t GetSerial() const { return serial_; }
  [[nodiscard]] const ControlPointAddress& GetAddress() const { return address_; }
  [[nodiscard]] uint32_t GetPeakCount() const { return peakCount_; }
  [[nodiscard]] uint32_t GetReceivedCount() const { return receivedCount_; }
  [[nodiscard]] uint32_t GetChannelCount() const { return channelPeaks_.GetNumItems(); }
  [[nodiscard]] int64_t GetRangeStart() const { return rangeStart_; }
  [[nodiscard]] int64_t GetRangeEnd() const { return rangeEnd_; }
  [[nodiscard]] const String& GetRequestKey() const { return requestKey_; }
  void SetListener(ITapxWaveformListener* listener) { listener_ = listener; }

 private:
  [[nodiscard]] int32_t SetChannelCount(uint32_t count);

  ITapxWaveformListener* listener_;
  int32_t serial_;
  ControlPointAddress address_;
  uint32_t peakCount_;
  int64_t rangeStart_;
  int64_t rangeEnd_;
  String requestKey_;
  Queue<ByteBufferRef> channelPeaks_;
  ByteBufferRef mergedPeaks_;
  uint32_t receivedCount_ = 0;
  uint32_t mergedCount_ = 0;
  bool stopped_ = false;
};

using TapxWaveFormDataRef = Ref<TapxWaveFormData>;

/// The column values of `peakCount` stored bytes drawn `width` pixels wide, of which
/// `received` arrived: interpolated between neighbours when wider, the maximum of the
/// bytes under each pixel when narrower. Writes at most `width` values to `out` and
/// returns how many: drawing stops at the first pixel whose byte has not arrived.
[[nodiscard]] uint32_t ResamplePeaks(const uint8_t* peaks, uint32_t peakCount, uint32_t received, uint32_t width,
                                     uint8_t* out);

}  // namespace msgkit
