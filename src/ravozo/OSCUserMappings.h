// OSCUserMappings.h — per-client OSC methods the frame maps: commands, range scaling, averaging, paging, glues, bridges.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/PulseNode.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "ravozo/OSCUDPSession.h"
#include "util/SingleAddressSubscriber.h"

#include <cstdint>

namespace msgkit {

/// An indexed-block address set that may follow a page group: the group (-1 for none)
/// and the two offset addresses its page position multiplies.
class PagedAddressSet : public IndexedBlockAddressSet {
 public:
  int32_t pageGroup = -1;
  ControlPointAddress offsets[2];
};

/// Reads an address text that may carry paging suffixes ("Input Level 1-8+p1",
/// "Input 1-8+p2b*4 Level") into `out`, names first; -1 when it cannot be read.
[[nodiscard]] int32_t ParsePagedAddressSpec(const String& text, PagedAddressSet& out);
/// The directions of a "quilin:" (1), "quilout:" (2) or "quilinout:" (3) prefix, the
/// rest read into `out`; 0 without a prefix.
[[nodiscard]] uint32_t ParseMappedAddressPrefix(const String& text, PagedAddressSet& out);

/// Argument positions of a mapped method: 0 to 63.
constexpr uint32_t kMaxArgumentPositions = 64;

/// Directions of a local address bridge.
constexpr uint32_t kBridgeIn = 1;
constexpr uint32_t kBridgeOut = 2;

/// What a mapped argument position does with the client's values and what it sends back.
class OSCUDPSession::OSCUserCommand : public RefCountable {
 public:
  ~OSCUserCommand() override;
  virtual void HandleOSCValue(const ControlPointValue& value) = 0;
  /// The value to send; unset for nothing.
  [[nodiscard]] virtual ControlPointValue GetOSCValue() = 0;
  /// The per-client method that holds this command should write at the next pass.
  void MarkOwnerDirty();
  [[nodiscard]] virtual RangeOSCUserCommand* AsRangeCommand() { return nullptr; }

  OSCPerClientUserMethod* owner = nullptr;
  Ref<OSCLocalAddressBridge> bridge;
};
using OSCUserCommandRef = Ref<OSCUDPSession::OSCUserCommand>;

/// The control-point side of every command, glue and bridge: a single-address subscriber
/// (suppressed until Subscribe) that follows the Position and Size of its page group.
class OSCUDPSession::OSCPagingSingleAddressSubscriber : public SingleAddressSubscriber {
 public:
  OSCPagingSingleAddressSubscriber(int32_t pageGroup, IControlPointValueUpdateGateway* gateway,
                                   const ControlPointAddress& baseAddress);
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// Subscribes the page group's points, then activates; -1 when the gateway refuses.
  [[nodiscard]] virtual int32_t Subscribe();
  [[nodiscard]] int32_t GetPageGroup() const { return pageGroup_; }

 protected:
  [[nodiscard]] int32_t SubscribePageGroup();
  /// Called instead of RefreshDisplay when the stored value changed.
  virtual void ValueChanged() {}
  /// The page is about to move this subscriber to another address.
  virtual void AboutToMovePage() {}
  void RefreshDisplay() final { ValueChanged(); }

 private:
  int32_t pageGroup_;
  int16_t size_[3] = {0, 0, 0};
  int16_t position_[3] = {0, 0, 0};
};

/// Links one argument position of a client's method to one control point: values pass
/// through the OSC-side normalizer to a position and from there through the control
/// point's; both directions are applied at the command's pulse and may be smoothed.
class OSCUDPSession::RangeOSCUserCommand : public OSCUserCommand,
                                           public OSCPagingSingleAddressSubscriber,
                                           public PulseNode {
 public:
  /// The time-weighted mean of a float over a sliding window; times are run-time
  /// microseconds given by the caller.
  class TimeAverager : public RefCountable {
   public:
    static constexpr uint32_t kMaxRecords = 256;
    TimeAverager(uint32_t windowMillis, uint8_t rate);
    [[nodiscard]] float AddSample(uint64_t nowMicros, float value);
    void ResetTo(float value);
    void Reset();
    [[nodiscard]] bool IsChanging() const { return changing_; }
    [[nodiscard]] float GetLastInput() const { return lastInput_; }
    [[nodiscard]] uint64_t GetUpdateInterval() const { return updateInterval_; }
    [[nodiscard]] uint32_t GetNumRecords() const { return records_.GetNumItems(); }
    uint64_t nextUpdate = ~uint64_t{0};

   private:
    struct Record {
      uint64_t time;
      double value;
    };
    uint64_t window_;
    float lastInput_ = -1.0f;
    double integral_ = 0.0;
    Queue<Record> records_;
    bool changing_ = false;
    uint64_t updateInterval_;
  };

  using Clock = uint64_t (*)();

  RangeOSCUserCommand(int32_t pageGroup, IControlPointValueUpdateGateway* gateway, const ControlPointAddress& base,
                      const ControlPointValueNormalizerRef& oscNormalizer, int32_t outputWindow, uint8_t outputRate,
                      const ControlPointValueNormalizerRef& controlNormalizer, int32_t inputWindow,
                      uint8_t inputRate, Clock clock);
  ~RangeOSCUserCommand() override;

  void HandleOSCValue(const ControlPointValue& value) override;
  [[nodiscard]] ControlPointValue GetOSCValue() override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  [[nodiscard]] RangeOSCUserCommand* AsRangeCommand() override { return this; }
  /// Applies what is pending now; what it sends goes to `gather` when that takes it.
  void ApplyPendingInto(MessageValueGather& gather);
  /// Raw value set by a glue: stored, and the owner told.
  void TakeGlueValue(float value);
  [[nodiscard]] const ControlPointValueNormalizerRef& GetOSCNormalizer() const { return oscNormalizer_; }
  [[nodiscard]] TimeAverager* GetInputAverager() const { return inputAverager_.GetItem(); }
  [[nodiscard]] TimeAverager* GetOutputAverager() const { return outputAverager_.GetItem(); }

  OSCPointGlue* glue = nullptr;

 protected:
  void ValueChanged() override;
  /// Pending values go to the address they were meant for, before the move.
  void AboutToMovePage() override { ApplyPending(); }
  [[nodiscard]] int32_t SendValues(const IControlPointAddressSet& addresses,
                                   const IControlPointValueSet& values) override;

 private:
  void ApplyPending();
  void ApplyOSCValue(const ControlPointValue& value);
  void ApplyInputValue(ControlPointValue value);

  MessageValueGather* gather_ = nullptr;  // while ApplyPendingInto runs
  ControlPointValue pendingControl_;
  ControlPointValue pendingOSC_;
  uint32_t pendingFlags_ = 0;
  ControlPointValueNormalizerRef oscNormalizer_;
  ControlPointValue outputValue_;
  Ref<TimeAverager> outputAverager_;
  Ref<TimeAverager> inputAverager_;
  Clock clock_;
};

/// The values the range commands of one message send to one gateway, as one set: a point
/// sent again in the message keeps its place and takes the later value.
class OSCUDPSession::MessageValueGather : public RefCountable {
 public:
  /// Adds the pairs of `addresses` and `values` for `gateway`; false (nothing taken) when
  /// they must go on their own: another gateway than the one gathered for, or no memory.
  [[nodiscard]] bool Take(IControlPointValueUpdateGateway* gateway, const IControlPointAddressSet& addresses,
                          const IControlPointValueSet& values, IControlPointValueSubscriber* origin);
  /// Sends what was gathered in one batch of the gateway and empties; the gateway's result
  /// (0 with nothing gathered).
  int32_t Flush();

 private:
  // One pair; false on out of memory.
  [[nodiscard]] bool Add(const ControlPointAddress& address, const ControlPointValue& value);

  IControlPointValueUpdateGateway* gateway_ = nullptr;
  IControlPointValueSubscriber* origin_ = nullptr;
  ListAddressSet addresses_;
  ListValueSet values_;
  uint64_t seenBuckets_ = 0;
};

/// Lets the X and Y range commands of one point-valued control point share it: commands
/// store their part, the glue sends the whole point once per session pulse.
class OSCUDPSession::OSCPointGlue : public RefCountable, public OSCPagingSingleAddressSubscriber {
 public:
  OSCPointGlue(OSCUDPSession& session, int32_t pageGroup, IControlPointValueUpdateGateway* gateway,
               const ControlPointAddress& pointAddress);
  ~OSCPointGlue() override;
  void AddCommand(bool y, RangeOSCUserCommand* command);
  /// Takes the command out of its table; true when it was there.
  bool RemoveCommand(RangeOSCUserCommand* command);
  [[nodiscard]] bool IsEmpty() const { return xCommands_.IsEmpty() && yCommands_.IsEmpty(); }
  void CommandChanged(RangeOSCUserCommand* command, const ControlPointValue& raw);
  void Refresh();
  void SetSubscribedAddress(const ControlPointAddress& address) override;

 protected:
  void ValueChanged() override;

 private:
  [[nodiscard]] Point CurrentPoint() const;
  void Distribute(RangeOSCUserCommand* skipX, RangeOSCUserCommand* skipY);

  OSCUDPSession* session_;
  RangeOSCUserCommand* lastX_ = nullptr;
  RangeOSCUserCommand* lastY_ = nullptr;
  Hashtable<RangeOSCUserCommand*, bool> xCommands_;
  Hashtable<RangeOSCUserCommand*, bool> yCommands_;
  bool fullRefreshPending_ = false;
};

/// Links a mapped address ("quilin:", "quilout:", "quilinout:") to its command: changes
/// of the address drive the command (in), the command's values are written there (out).
class OSCUDPSession::OSCLocalAddressBridge : public RefCountable, public OSCPagingSingleAddressSubscriber {
 public:
  OSCLocalAddressBridge(int32_t pageGroup, uint32_t directions, OSCUserCommand* command,
                        const ControlPointAddress& mappedAddress, IControlPointValueUpdateGateway* gateway);
  [[nodiscard]] int32_t Subscribe() override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void WriteValue(const ControlPointValue& value);
  [[nodiscard]] uint32_t GetDirections() const { return directions_; }
  void DetachCommand() { command_ = nullptr; }

 protected:
  void ValueChanged() override;

 private:
  uint32_t directions_;
  OSCUserCommand* command_;
  int32_t echoGuard_ = 0;
};

/// A button: the press and release edges recall a cue or subcue, or ask the cue daemon
/// to update one; it never sends anything back.
class OSCUDPSession::MapButtonOSCUserCommand : public OSCUserCommand {
 public:
  struct Action {
    uint8_t kind = 0;
    uint8_t selector = 0;
    uint16_t number = 0;
  };
  MapButtonOSCUserCommand(OSCUDPSession& session, const Action& press, const Action& release, int32_t player)
      : session_(&session), press_(press), release_(release), player_(player) {}
  void HandleOSCValue(const ControlPointValue& value) override;
  [[nodiscard]] ControlPointValue GetOSCValue() override { return ControlPointValue(); }

 private:
  void RunAction(const Action& action);
  OSCUDPSession* session_;
  Action press_;
  Action release_;
  int32_t player_;
  bool pressed_ = false;
};

/// One mapped method name in the address space, shared by every client mapped to it;
/// a client's bit i says it has a command at argument position i.
class OSCUDPSession::OSCMethodCallback : public RefCountable {
 public:
  OSCMethodCallback(OSCUDPSession& session, const String& name);
  ~OSCMethodCallback() override;
  [[nodiscard]] bool IsRegistered() const { return registered_; }
  [[nodiscard]] int32_t AddClientArgument(MappedUDPClient* client, uint32_t position);
  [[nodiscard]] int32_t RemoveClientArgument(MappedUDPClient* client, uint32_t position);
  void RemoveClient(MappedUDPClient* client) { (void)masks_.RemoveEntry(client); }
  [[nodiscard]] bool HasClients() const { return !masks_.IsEmpty(); }
  static void OnOSCMessage(void* context, int32_t argumentsLength, const uint8_t* arguments, uint64_t timeTag,
                           uint32_t returnWord, uint16_t returnPort);

 private:
  OSCUDPSession* session_;
  bool registered_ = false;
  Hashtable<MappedUDPClient*, uint64_t> masks_;
  String name_;
};

/// One method of one mapped client: its commands by argument position.
class OSCUDPSession::OSCPerClientUserMethod : public RefCountable {
 public:
  OSCPerClientUserMethod(MappedUDPClient& client, const String& name);
  ~OSCPerClientUserMethod() override;
  void ParseArguments(int32_t length, const uint8_t* bytes);
  void Write();
  void MarkDirty();
  [[nodiscard]] int32_t SetCommand(uint32_t position, const OSCUserCommandRef& command,
                                   Hashtable<ControlPointAddress, Ref<OSCPointGlue>>& glues);
  [[nodiscard]] bool HasCommands() const { return mask_ != 0; }
  /// The command at `position` (0-63), or null.
  [[nodiscard]] OSCUserCommand* GetCommand(uint32_t position) const {
    return position < kMaxArgumentPositions ? arguments_[position].GetItem() : nullptr;
  }
  [[nodiscard]] uint64_t GetPositionMask() const { return mask_; }

 private:
  // Hands each argument to its command; the range commands that took one, in order.
  void ParseArgumentValues(int32_t length, const uint8_t* bytes, OSCUserCommandRef* ranges, uint32_t& numRanges);

  MappedUDPClient* client_;
  String name_;
  String address_;
  OSCUserCommandRef arguments_[kMaxArgumentPositions];
  uint64_t mask_ = 0;  // bit i: a command at position i
  bool dirty_ = false;
};

/// A client the frame mapped methods for: it never expires, and sends its dirty
/// methods' values in one bundle per output pass.
class OSCUDPSession::MappedUDPClient : public UDPClient {
 public:
  MappedUDPClient(OSCUDPSession& session, uint32_t address, uint16_t port, uint64_t nowMicros)
      : UDPClient(session, address, port, nowMicros) {}
  ~MappedUDPClient() override;
  [[nodiscard]] bool ExpiresWhenSilent() const override { return false; }
  [[nodiscard]] bool HasPendingOutput() const override { return !dirty_.IsEmpty(); }
  void WriteOutput() override;

  [[nodiscard]] int32_t SetUserMethodCommand(const String& name, uint32_t position, const OSCUserCommandRef& command,
                                             Hashtable<ControlPointAddress, Ref<OSCPointGlue>>& glues);
  [[nodiscard]] int32_t RemoveUserMethod(const String& name);
  void MarkMethodDirty(const String& name);
  void DispatchToMethod(const String& name, int32_t length, const uint8_t* bytes);
  /// Every method writes all its values again; the number of values.
  uint32_t MarkAllDirty();
  [[nodiscard]] Hashtable<String, Ref<OSCPerClientUserMethod>>& GetMethods() { return methods_; }
  [[nodiscard]] OSCUDPSession& GetSession() const { return *session_; }

 private:
  Hashtable<String, Ref<OSCPerClientUserMethod>> methods_;
  Hashtable<String, bool> dirty_;
};

}  // namespace msgkit
