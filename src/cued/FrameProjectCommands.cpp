// FrameProjectCommands.cpp — project-object sysexes for the cue and Panoscape engines.
#include "cued/FrameProjectCommands.h"

#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"
#include "support/FrameParameterConversion.h"

#include <cmath>
#include <vector>

namespace msgkit {

namespace {

// Largest numbers that two and three septets can hold: 16383 and 2097151. The pan and coordinate
// conversions clamp to them, because Value() keeps just the low bits of anything larger.
constexpr uint32_t kMax14 = 0x3FFF;
constexpr uint32_t kMax21 = 0x1FFFFF;
// What PanValue() gives for 0.0: (0 + 1) × 8192.
constexpr uint32_t kPanCentre = 8192;
// A shift count, not a mask: the bit tested has the value 4.
constexpr int32_t kPermissionFrameBit = 2;

// Cue engine (0x11) commands.
constexpr uint8_t kProjectHeaderCommand = 0;
// Command numbers are scoped by the class byte sent with them: 1 creates a cue list in class 0x11
// but a map in class 0x12. Pass each constant with the class of its own group.
constexpr uint8_t kCueListCreatedCommand = 1;
constexpr uint8_t kCueCreatedCommand = 2;
constexpr uint8_t kCueEntryCommand = 5;
constexpr uint8_t kCueEntryRemovedCommand = 49;
constexpr uint8_t kCueListRemovedCommand = 98;
constexpr uint8_t kCueRemovedCommand = 99;
constexpr uint8_t kProjectGenerationCommand = 103;
constexpr uint8_t kCueListEntryCommand = 106;
constexpr uint8_t kCueListEntryRemovedCommand = 107;
constexpr uint8_t kCueListIndexCommand = 108;
constexpr uint8_t kCueChangedCommand = 109;
constexpr uint8_t kSubcueNameCommand = 111;
// Panoscape engine (0x12) commands.
constexpr uint8_t kTrajectoryCreatedCommand = 0;
constexpr uint8_t kMapCreatedCommand = 1;
constexpr uint8_t kMapNodeCreatedCommand = 2;
constexpr uint8_t kTrisetCommand = 3;
constexpr uint8_t kTrajectoryNodeInsertedCommand = 4;
constexpr uint8_t kMapRemovedCommand = 5;
constexpr uint8_t kMapNodeRemovedCommand = 6;
constexpr uint8_t kTrisetRemovedCommand = 7;
constexpr uint8_t kTrajectoryNodeRemovedCommand = 8;
constexpr uint8_t kLinkCommand = 13;
constexpr uint8_t kLinkTypeOneCommand = 14;
constexpr uint8_t kTrajectoryClearedCommand = 22;
constexpr uint8_t kTrajectoryRemovedCommand = 29;
// Carries the same node layout as kTrajectoryNodeInsertedCommand; only the command number tells
// the two apart.
constexpr uint8_t kTrajectoryNodeCommand = 35;
constexpr uint8_t kMapNodeChangedCommand = 36;
constexpr uint8_t kLinkRemovedCommand = 37;
// DSP system (0x31) and system (0x00) commands.
constexpr uint8_t kVersionCommand = 24;
constexpr uint8_t kSignatureCommand = 34;
constexpr uint8_t kMessageToDspCommand = 36;
constexpr uint8_t kTrackFromTopDoneCommand = 45;
constexpr uint8_t kGreetCommand = 4;

// One sysex under construction; the first failed append sticks. Values gather in a
// small array and reach the writer in one append.
class Command {
 public:
  // An empty target set is no failure: the writer stays inactive, status_ stays 0, and the
  // appending calls then return without doing anything, so callers can chain them unconditionally.
  Command(const TargetDSPSet& targets, uint8_t classByte, uint8_t command) {
    if (writer_.BeginTargetedMessage(targets, classByte, command) != 0) status_ = -1;
  }
  // Splits `value` into `septets` groups of seven bits, least significant first: Value(300, 2)
  // gives 2C 02, as 300 = 2 × 128 + 44. Bits beyond the requested width are dropped, so -1 cast to
  // unsigned and sent in two septets becomes 7F 7F. Five septets carry a full 32-bit value.
  Command& Value(uint32_t value, uint32_t septets) {
    if (status_ != 0 || !writer_.IsActive()) return *this;
    if (septets > SysexWriter::kMaxValueGroups) {
      if (FlushPending() != 0 || writer_.AppendValue(value, septets) != 0) status_ = -1;  // refused and logged
      return *this;
    }
    // The buffer is emptied before it could overflow. The longest fixed layout built here is a
    // trajectory node with its id, 25 bytes, so it still reaches the writer in a single append.
    if (pendingBytes_ + septets > sizeof(pending_) && FlushPending() != 0) return *this;
    for (uint32_t i = 0; i < septets; ++i) pending_[pendingBytes_++] = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
    return *this;
  }
  Command& Counted(uint64_t value) {
    if (status_ == 0 && writer_.IsActive() &&
        (FlushPending() != 0 || FrameProjectCommands::AppendCountedValue(writer_, value) != 0)) {
      status_ = -1;
    }
    return *this;
  }
  // Goes to the writer directly, since the length isn't bounded by pending_. The flush has to come
  // first, or values added earlier would end up behind the message.
  Command& Flattened(const Message* message) {
    if (status_ == 0 && writer_.IsActive() &&
        (FlushPending() != 0 || FrameProjectCommands::AppendFlattenedMessage(writer_, message) != 0)) {
      status_ = -1;
    }
    return *this;
  }
  // With a zero length nothing is flushed either; the pending values simply wait for the next
  // flush or for Send().
  Command& Bytes(const uint8_t* data, uint32_t length) {
    if (status_ == 0 && writer_.IsActive() && length > 0 &&
        (FlushPending() != 0 || writer_.AppendBytes(data, length) != 0)) {
      status_ = -1;
    }
    return *this;
  }
  [[nodiscard]] bool IsActive() const { return writer_.IsActive(); }
  // Checks the sticky status before handing anything over, so a message with a failed append never
  // reaches the sender. Whatever non-zero result the sending gives is reduced to -1.
  [[nodiscard]] int32_t Send(ISysexSender& sender) {
    if (status_ != 0 || FlushPending() != 0) return -1;
    return FinishAndSendSysex(sender, writer_) == 0 ? 0 : -1;
  }
  // Flushes so that the returned writer holds every value added so far. The flush result is
  // discarded here, so call Status() first to learn of a failure.
  [[nodiscard]] SysexWriter& Writer() {
    (void)FlushPending();
    return writer_;
  }
  // Flushes before answering, because values still in pending_ could yet fail to reach the writer.
  [[nodiscard]] int32_t Status() {
    (void)FlushPending();
    return status_;
  }

 private:
  // Returns the sticky status, not just the outcome of this append, so callers also stop on an
  // earlier failure.
  int32_t FlushPending() {
    if (pendingBytes_ > 0 && status_ == 0 && writer_.AppendBytes(pending_, pendingBytes_) != 0) status_ = -1;
    // Reset even after a failure: the bytes are of no use once status_ is set, and the count must
    // not keep growing towards the end of the array.
    pendingBytes_ = 0;
    return status_;
  }

  SysexWriter writer_;
  int32_t status_ = 0;
  uint32_t pendingBytes_ = 0;
  // Septets already in wire order; only the first pendingBytes_ bytes are meaningful.
  uint8_t pending_[32];
};

// Decodes `data` into `object`; a missing or foreign Message leaves the defaults.
template <typename T>
T Decode(const Message* data) {
  T object;
  if (data != nullptr) (void)object.SetFromMessage(*data);
  return object;
}

// Cast to unsigned before shifting so that the sign is not dragged along. Bits of 4 give 1, bits
// of 3 give 0, and -1, the value for an absent permission field, gives 1.
uint32_t PermissionBit(int32_t bits) { return (static_cast<uint32_t>(bits) >> kPermissionFrameBit) & 1; }

// Reads the few fields a cue engine command needs straight from an object's Message,
// giving what a full decode would: a missing field the decoder's default, a null or
// foreign Message (its what-code neither 0 nor `typeCode`) the object's own defaults.
class ObjectFields {
 public:
  // Folds the null and foreign cases into one null pointer, which the readers test. Only the
  // pointer is kept, so the Message must outlive this object.
  ObjectFields(const Message* data, uint32_t typeCode)
      : data_(data != nullptr && (data->what == 0 || data->what == typeCode) ? data : nullptr) {}
  // `missing` for an absent or mistyped field, `undecoded` without a Message.
  [[nodiscard]] int32_t Int32(const String& name, int32_t missing, int32_t undecoded) const {
    if (data_ == nullptr) return undecoded;
    // Preloaded because the read result is ignored: the default survives when the field can't be
    // read.
    int32_t value = missing;
    (void)data_->ReadInt32(name, 0, value);
    return value;
  }
  [[nodiscard]] float Float(const String& name, float missing, float undecoded) const {
    if (data_ == nullptr) return undecoded;
    float value = missing;
    (void)data_->ReadFloat(name, 0, value);
    return value;
  }
  // Both fallbacks are -1, so an object without stored permissions has its frame bit sent as 1.
  [[nodiscard]] int32_t Permission() const {
    static const String kPermissionField("o_per");
    return Int32(kPermissionField, -1, -1);
  }

 private:
  const Message* data_;
};

uint32_t CoordinateValue(float c) { return FrameProjectCommands::PositionCoordinate(c); }

// trunc((v + 1) × 8192): -1 (left) .. +1 (right) onto 14 bits. Outside that range the
// nearer end: a pan left of -1 is full left, not full right. No number is the centre.
uint32_t PanValue(float v) {
  const double scaled = (static_cast<double>(v) + 1.0) * 8192.0;
  // Must precede the comparisons: they are all false for a NaN, which would then reach the integer
  // cast, where the result is undefined.
  if (std::isnan(scaled)) return kPanCentre;
  if (scaled <= 0.0) return 0;
  // Reached by a legal pan too: +1 scales to 16384, one more than 14 bits hold, and is sent as
  // 16383. A pan of -0.5 gives 4096.
  if (scaled > static_cast<double>(kMax14)) return kMax14;
  return static_cast<uint32_t>(scaled);
}

uint32_t LevelValue(float dB) { return static_cast<uint32_t>(DecibelsToFrameLevel(dB)); }

// Appends the 23 bytes shared by the set and insert commands. The caller must have added the
// trajectory id already, as it comes first on the wire.
void AppendTrajectoryNode(Command& command, const Message* data, int32_t position) {
  const OrvTrajectoryNode node = Decode<OrvTrajectoryNode>(data);
  // Scales the duration by 9.375 and drops the fraction: 10 becomes 93.75 and is sent as 93. The
  // cast further down goes through int64_t, so that a negative result wraps modulo 2^32; a direct
  // conversion from a negative double to unsigned would be undefined.
  const double duration = std::trunc(static_cast<double>(node.GetDuration()) * 9.375);
  command.Value(0, 1)
      .Value(CoordinateValue(node.GetPosition().X()), 3)
      .Value(CoordinateValue(node.GetPosition().Y()), 3)
      .Value(PanValue(node.GetPan()), 2)
      .Value(PanValue(node.GetDivergence()), 2)
      .Value(LevelValue(node.GetLevel()), 2)
      .Value(static_cast<uint32_t>(static_cast<int64_t>(duration)), 5)
      .Value(static_cast<uint32_t>(position), 5);
}

// Appends the 11 bytes shared by node creation and node change, after the map and node ids. Null
// data is encoded as a default-constructed node, which only the creation path can bring about,
// since a change with null data is a removal.
void AppendSpeakerNode(Command& command, const Message* data) {
  const OrvSpaceNode node = Decode<OrvSpaceNode>(data);
  command.Value(static_cast<uint32_t>(node.GetType()), 1)
      .Value(static_cast<uint32_t>(node.GetOutput()), 2)
      .Value(CoordinateValue(node.GetPosition().X()), 3)
      .Value(CoordinateValue(node.GetPosition().Y()), 3)
      .Value(LevelValue(node.GetAttenuation()), 2);
}

// Keeps the bit pattern of a negative id; Value() then cuts it to the septets asked for, so -1
// goes out as 0x3FFF in two.
uint32_t Id(int32_t id) { return static_cast<uint32_t>(id); }

}  // namespace

// Computes in double, as a float could not hold the scaled number exactly over the whole range. A
// coordinate of 0 gives 1000000, and 1.5 gives 1001500.
uint32_t FrameProjectCommands::PositionCoordinate(float c) {
  const double scaled = (static_cast<double>(c) + 1000.0) * 1000.0;
  // Written as a negated comparison so that a NaN, for which every ordering test is false, also
  // ends here instead of in the cast.
  if (!(scaled > 0.0)) return 0;  // left of -1000, or no number
  if (scaled >= static_cast<double>(kMax21)) return kMax21;
  return static_cast<uint32_t>(scaled);
}

// Counts the septets first, then writes them behind the count: 300 becomes 02 2C 02, while 0
// becomes the single byte 00 because the counting loop never runs.
int32_t FrameProjectCommands::AppendCountedValue(SysexWriter& writer, uint64_t value) {
  uint32_t count = 0;
  for (uint64_t rest = value; rest != 0; rest >>= 7) ++count;
  // Reserves the count and its septets together, so a failure leaves no count without the bytes it
  // announces.
  uint8_t* bytes = writer.Reserve(1 + count);
  if (bytes == nullptr) return -1;
  bytes[0] = static_cast<uint8_t>(count);
  for (uint32_t i = 0; i < count; ++i) bytes[1 + i] = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
  return 0;
}

// Sysex data bytes must have their top bit clear, so the top bits travel separately. The bytes 81
// 02 FF become 01 04 (counted length 4), then 01 02 7F, then 05, whose bits 0 and 2 stand for the
// first and third byte.
int32_t FrameProjectCommands::AppendSplitBytes(SysexWriter& writer, const uint8_t* data, uint32_t length) {
  // Rounds up: 7 bytes need one top-bit byte, 8 need two.
  const uint32_t groups = (length + 6) / 7;
  // The announced length covers the low-bit bytes and the top-bit bytes together, so 8 source
  // bytes are announced as 10.
  if (AppendCountedValue(writer, uint64_t{length} + groups) != 0) return -1;
  if (length == 0) return 0;
  // The vector starts out zeroed, which the OR below depends on: only set top bits are written.
  std::vector<uint8_t> out(uint64_t{length} + groups);
  for (uint32_t i = 0; i < length; ++i) {
    out[i] = data[i] & 0x7F;
    // Source byte i owns bit i % 7 of its group's byte. That is bit 6 at most, so the collected
    // bytes stay valid sysex data themselves.
    if ((data[i] & 0x80) != 0) out[length + i / 7] |= static_cast<uint8_t>(1u << (i % 7));
  }
  return writer.AppendBytes(out.data(), static_cast<uint32_t>(out.size()));
}

// Writes two lengths, the original size and the split size: 100 flattened bytes give 01 64, then
// 01 73 for 100 + 15 bytes, then the split data.
int32_t FrameProjectCommands::AppendFlattenedMessage(SysexWriter& writer, const Message* message) {
  static const uint8_t kNull[2] = {0, 0};
  // The same two bytes that a flattened size of 0 would produce: a zero count for the size and one
  // for the split length.
  if (message == nullptr) return writer.AppendBytes(kNull, 2);
  const uint32_t size = message->FlattenedSize();
  std::vector<uint8_t> flat(size);
  // A Message that flattens to another size than it announced is sent as an empty one, since the
  // receiver could not trust either length. This is not reported as a build failure.
  if (size > 0 && message->FlattenAndMeasure(flat.data()) != size) return writer.AppendBytes(kNull, 2);
  if (AppendCountedValue(writer, size) != 0) return -1;
  return AppendSplitBytes(writer, flat.data(), size);
}

int32_t FrameProjectCommands::SendVersion(ISysexSender& sender, uint8_t dsp, uint32_t version) {
  return Command(TargetDSPSet(dsp), kFrameDspSystemClass, kVersionCommand).Value(version, 5).Send(sender);
}

int32_t FrameProjectCommands::SendProjectHeader(ISysexSender& sender, const TargetDSPSet& targets,
                                                int32_t generation) {
  // Two separate sysexes, in this order. The generation is held back if the header fails, but a
  // header already handed over is not withdrawn when the generation fails.
  if (Command(targets, kFrameCueEngineClass, kProjectHeaderCommand).Value(0, 2).Send(sender) != 0) return -1;
  return Command(targets, kFrameCueEngineClass, kProjectGenerationCommand).Value(Id(generation), 2).Send(sender);
}

int32_t FrameProjectCommands::SendTrajectoryCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t id) {
  return Command(targets, kFramePanoscapeClass, kTrajectoryCreatedCommand).Value(Id(id), 2).Send(sender);
}

int32_t FrameProjectCommands::SendTrajectoryChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t id,
                                                    const Message* data) {
  if (data != nullptr) return 0;  // the engine learns a trajectory's content from its nodes
  return Command(targets, kFramePanoscapeClass, kTrajectoryRemovedCommand).Value(Id(id), 2).Send(sender);
}

int32_t FrameProjectCommands::SendTrajectoryCleared(ISysexSender& sender, const TargetDSPSet& targets, int32_t id) {
  return Command(targets, kFramePanoscapeClass, kTrajectoryClearedCommand).Value(Id(id), 2).Send(sender);
}

int32_t FrameProjectCommands::SendTrajectoryNode(ISysexSender& sender, const TargetDSPSet& targets, int32_t id,
                                                 int32_t position, const Message* data) {
  // Removing a node is not this command's task: SendTrajectoryIndexChanged() sends that, so null
  // data counts as success with nothing sent.
  if (data == nullptr) return 0;
  Command command(targets, kFramePanoscapeClass, kTrajectoryNodeCommand);
  command.Value(Id(id), 2);
  AppendTrajectoryNode(command, data, position);
  return command.Send(sender);
}

int32_t FrameProjectCommands::SendTrajectoryIndexChanged(ISysexSender& sender, const TargetDSPSet& targets,
                                                         int32_t id, int32_t position, const Message* data) {
  // Null data means the node at `position` is gone. The removal carries the position in five
  // septets, as the node layout does, followed by a constant 1.
  if (data == nullptr) {
    return Command(targets, kFramePanoscapeClass, kTrajectoryNodeRemovedCommand)
        .Value(Id(id), 2)
        .Value(Id(position), 5)
        .Value(1, 5)
        .Send(sender);
  }
  // From here on this matches SendTrajectoryNode() apart from the command number, which makes the
  // engine insert the node.
  Command command(targets, kFramePanoscapeClass, kTrajectoryNodeInsertedCommand);
  command.Value(Id(id), 2);
  AppendTrajectoryNode(command, data, position);
  return command.Send(sender);
}

int32_t FrameProjectCommands::SendMapCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId) {
  return Command(targets, kFramePanoscapeClass, kMapCreatedCommand).Value(Id(mapId), 2).Send(sender);
}

int32_t FrameProjectCommands::SendMapChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId,
                                             const Message* data) {
  // Only removal has a message of its own. Nodes, links and trisets are announced through their
  // own calls.
  if (data != nullptr) return 0;
  return Command(targets, kFramePanoscapeClass, kMapRemovedCommand).Value(Id(mapId), 2).Send(sender);
}

int32_t FrameProjectCommands::SendMapNodeCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId,
                                                 int32_t nodeId, const Message* data) {
  // Unlike the change call, null data is no removal here: AppendSpeakerNode() then describes a
  // default node.
  Command command(targets, kFramePanoscapeClass, kMapNodeCreatedCommand);
  command.Value(Id(mapId), 2).Value(Id(nodeId), 2);
  AppendSpeakerNode(command, data);
  return command.Send(sender);
}

int32_t FrameProjectCommands::SendMapNodeChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId,
                                                 int32_t nodeId, const Message* data) {
  if (data == nullptr) {
    return Command(targets, kFramePanoscapeClass, kMapNodeRemovedCommand)
        .Value(Id(mapId), 2)
        .Value(Id(nodeId), 2)
        .Send(sender);
  }
  Command command(targets, kFramePanoscapeClass, kMapNodeChangedCommand);
  command.Value(Id(mapId), 2).Value(Id(nodeId), 2);
  AppendSpeakerNode(command, data);
  return command.Send(sender);
}

int32_t FrameProjectCommands::SendMapLinkChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t mapId,
                                                 int32_t nodeId, int32_t linkId, const Message* data) {
  if (data == nullptr) {
    return Command(targets, kFramePanoscapeClass, kLinkRemovedCommand)
        .Value(Id(mapId), 2)
        .Value(Id(nodeId), 2)
        .Value(Id(linkId), 2)
        .Send(sender);
  }
  const OrvSpaceLink link = Decode<OrvSpaceLink>(data);
  // Sent in hundredths: 0.5 becomes 50, and 0.125 becomes 12.5 and is rounded to 13.
  const long weight = std::lround(static_cast<double>(link.GetWeight()) * 100.0);  // halves away from zero
  // The link type is not sent as a value: type 1 picks its own command, every other type shares
  // kLinkCommand, and the payload is laid out the same for both.
  return Command(targets, kFramePanoscapeClass, link.GetType() == 1 ? kLinkTypeOneCommand : kLinkCommand)
      .Value(Id(mapId), 2)
      .Value(Id(nodeId), 2)
      .Value(Id(linkId), 2)
      .Value(Id(link.GetTarget()), 2)
      .Value(static_cast<uint32_t>(weight), 2)
      .Send(sender);
}

int32_t FrameProjectCommands::SendMapTrisetChanged(ISysexSender& sender, const TargetDSPSet& targets,
                                                   int32_t mapId, int32_t setId, const Message* data) {
  if (data == nullptr) {
    return Command(targets, kFramePanoscapeClass, kTrisetRemovedCommand)
        .Value(Id(mapId), 2)
        .Value(Id(setId), 2)
        .Send(sender);
  }
  const OrvTriset triset = Decode<OrvTriset>(data);
  return Command(targets, kFramePanoscapeClass, kTrisetCommand)
      .Value(Id(mapId), 2)
      .Value(Id(setId), 2)
      .Value(Id(triset.GetNodeID(0)), 2)
      .Value(Id(triset.GetNodeID(1)), 2)
      .Value(Id(triset.GetNodeID(2)), 2)
      .Send(sender);
}

int32_t FrameProjectCommands::SendCueListCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t listId) {
  // The id is followed by two constant zeros. The entries are not part of creation;
  // SendCueListEntryChanged() sends them one at a time.
  return Command(targets, kFrameCueEngineClass, kCueListCreatedCommand)
      .Value(Id(listId), 2)
      .Value(0, 2)
      .Value(0, 2)
      .Send(sender);
}

int32_t FrameProjectCommands::SendCueListChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t listId,
                                                 const Message* data) {
  if (data != nullptr) return 0;
  return Command(targets, kFrameCueEngineClass, kCueListRemovedCommand).Value(Id(listId), 2).Send(sender);
}

int32_t FrameProjectCommands::SendCueListEntryChanged(ISysexSender& sender, const TargetDSPSet& targets,
                                                      int32_t listId, int32_t entry, const Message* data) {
  if (data == nullptr) {
    return Command(targets, kFrameCueEngineClass, kCueListEntryRemovedCommand)
        .Value(Id(listId), 2)
        .Value(Id(entry), 2)
        .Send(sender);
  }
  // Static, so the field names are built on the first call and reused by later ones.
  static const String kCueIdField("ce_cueid"), kTimeStampField("ce_timestamp"), kFollowField("ce_afid"),
      kDelayField("ce_delay"), kTriggerField("ce_trig");
  const OrvCueEntry defaults;
  // A Message of another type is not an error: the entry is still sent, filled from `defaults`.
  const ObjectFields fields(data, kOrvCueEntryTypeCode);
  // Each read takes two fallbacks, as a readable Message that lacks the field and a Message that
  // isn't an entry at all may call for different values. Any negative cue id is later sent as
  // 0x3FFF, whereas follow ids are only masked and so stay distinct.
  const int32_t cueId = fields.Int32(kCueIdField, -1, defaults.GetCueID());
  const auto timeStamp = static_cast<uint32_t>(
      fields.Int32(kTimeStampField, 0, static_cast<int32_t>(defaults.GetTimeStampFrames())));
  const int32_t follow = fields.Int32(kFollowField, kAutoFollowNothing, defaults.GetAutoFollowID());
  const auto delay = static_cast<uint32_t>(
      fields.Int32(kDelayField, 0, static_cast<int32_t>(defaults.GetAutoFollowDelayMillis())));
  const int32_t trigger = fields.Int32(kTriggerField, 0, defaults.GetTriggerMode());
  // Negative follow ids keep their meaning in 14 bits: -1 0x3FFF (none), -2 0x3FFE.
  return Command(targets, kFrameCueEngineClass, kCueListEntryCommand)
      .Value(Id(listId), 2)
      .Value(Id(entry), 2)
      .Value(cueId < 0 ? kMax14 : Id(cueId), 2)
      .Value(timeStamp, 4)
      .Value(Id(follow) & kMax14, 2)
      .Value(delay, 5)
      .Value(Id(trigger), 1)
      .Value(PermissionBit(fields.Permission()), 1)
      .Send(sender);
}

int32_t FrameProjectCommands::SendCueListIndexChanged(ISysexSender& sender, const TargetDSPSet& targets,
                                                      int32_t listId, int32_t entry, char op, int32_t position) {
  // `op` travels as its character code. It is narrowed to uint8_t first, so a negative char isn't
  // sign-extended, and Value() keeps its low seven bits.
  return Command(targets, kFrameCueEngineClass, kCueListIndexCommand)
      .Value(Id(listId), 2)
      .Value(Id(entry), 2)
      .Value(static_cast<uint8_t>(op), 1)
      .Value(Id(position), 2)
      .Send(sender);
}

namespace {

// The overlap flag and permission bit of a cue, as one byte each.
int32_t SendCueCommand(ISysexSender& sender, const TargetDSPSet& targets, uint8_t command, int32_t cueId,
                       const Message* data) {
  static const String kFlagsField("c_flags");
  // Null data is accepted and yields the flags of a default cue and permission bit 1, so creating
  // a cue without a Message still sends the command.
  const ObjectFields fields(data, kOrvCueTypeCode);
  const auto flags =
      static_cast<uint32_t>(fields.Int32(kFlagsField, 0, static_cast<int32_t>(OrvCue().GetFlags())));
  return Command(targets, kFrameCueEngineClass, command)
      .Value(Id(cueId), 2)
      .Value(flags & 1, 1)
      .Value(PermissionBit(fields.Permission()), 1)
      .Send(sender);
}

}  // namespace

int32_t FrameProjectCommands::SendCueCreated(ISysexSender& sender, const TargetDSPSet& targets, int32_t cueId,
                                             const Message* data) {
  return SendCueCommand(sender, targets, kCueCreatedCommand, cueId, data);
}

int32_t FrameProjectCommands::SendCueChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t cueId,
                                             const Message* data) {
  // Null has to be caught before SendCueCommand(), which would take it for a default cue and send
  // a change.
  if (data == nullptr) {
    return Command(targets, kFrameCueEngineClass, kCueRemovedCommand).Value(Id(cueId), 2).Send(sender);
  }
  return SendCueCommand(sender, targets, kCueChangedCommand, cueId, data);
}

int32_t FrameProjectCommands::SendCueEntryChanged(ISysexSender& sender, const TargetDSPSet& targets, int32_t cueId,
                                                  int32_t entry, const Message* data) {
  if (data == nullptr) {
    return Command(targets, kFrameCueEngineClass, kCueEntryRemovedCommand)
        .Value(Id(cueId), 2)
        .Value(Id(entry), 2)
        .Send(sender);
  }
  static const String kSubcueField("se_scid"), kWaitField("se_wt");
  const OrvSubcueEntry defaults;
  const ObjectFields fields(data, kOrvSubcueEntryTypeCode);
  // An entry without a subcue id gets -1, which two septets carry as 0x3FFF.
  const int32_t subcueId = fields.Int32(kSubcueField, -1, defaults.GetSubcueID());
  const float seconds = fields.Float(kWaitField, 0.0f, defaults.GetWaitTimeSeconds());
  // Wait time in tenths of a second, fraction dropped: 1.25 s becomes 12.5 and is sent as 12.
  const double wait = std::trunc(static_cast<double>(seconds) * 10.0);
  // The subcue id stands between the cue id and the entry index, so the removal message above,
  // which has no subcue id, is not a prefix of this layout.
  return Command(targets, kFrameCueEngineClass, kCueEntryCommand)
      .Value(Id(cueId), 2)
      .Value(Id(subcueId), 2)
      .Value(Id(entry), 2)
      .Value(static_cast<uint32_t>(static_cast<int64_t>(wait)), 2)
      .Value(0, 2)
      .Value(0, 2)
      .Value(PermissionBit(fields.Permission()), 1)
      .Send(sender);
}

int32_t FrameProjectCommands::SendSubcueName(ISysexSender& sender, const TargetDSPSet& targets, int32_t subcueId,
                                             const Message* subcue) {
  const char* name = nullptr;
  // A missing subcue or an unreadable name is sent as an empty name, not skipped: the message goes
  // out with length 0.
  if (subcue == nullptr || subcue->ReadStringPointer("o_name", name) != 0 || name == nullptr) name = "";
  // 127 is the largest length that the single septet in front of the text can express; longer
  // names are cut there.
  uint8_t text[127];
  uint32_t length = 0;
  // The mask keeps each byte valid sysex data. ASCII passes unchanged, while a byte such as C3 is
  // sent as 43. No terminator is sent, as the length comes first.
  for (; length < sizeof(text) && name[length] != '\0'; ++length) text[length] = name[length] & 0x7F;
  return Command(targets, kFrameCueEngineClass, kSubcueNameCommand)
      .Value(Id(subcueId), 2)
      .Value(length, 1)
      .Bytes(text, length)
      .Send(sender);
}

int32_t FrameProjectCommands::SendProjectSignature(ISysexSender& sender, uint8_t dsp, uint32_t value,
                                                   int32_t signature) {
  // Both numbers get five septets, so all 32 bits survive: a signature of -1 goes out as 7F 7F 7F
  // 7F 0F.
  return Command(TargetDSPSet(dsp), kFrameDspSystemClass, kSignatureCommand)
      .Value(value, 5)
      .Value(Id(signature), 5)
      .Send(sender);
}

int32_t FrameProjectCommands::SendMessageToDSP(ISysexSender& sender, uint8_t dsp, const Message* message) {
  return Command(TargetDSPSet(dsp), kFrameDspSystemClass, kMessageToDspCommand).Flattened(message).Send(sender);
}

int32_t FrameProjectCommands::GreetNewDSP(ISysexSender& sender, uint8_t dsp) {
  return Command(TargetDSPSet(dsp), kFrameSystemClass, kGreetCommand).Send(sender);
}

int32_t FrameProjectCommands::BuildTrackFromTopDone(SysexWriter& writer, const TargetDSPSet& targets,
                                                    int32_t player, int32_t listId, int32_t index,
                                                    int32_t sequence) {
  Command command(targets, kFrameDspSystemClass, kTrackFromTopDoneCommand);
  // The player goes last on the wire although it leads the parameters.
  command.Value(Id(listId), 2).Value(Id(index), 2).Value(Id(sequence), 5).Value(Id(player), 1);
  // Has to come before Writer(), which hides a failed flush.
  if (command.Status() != 0) return -1;
  // An inactive writer, left by an empty target set, must not be finished; it is handed back as it
  // is, with result 0.
  if (command.IsActive() && command.Writer().Finish() != 0) return -1;
  // Assigned only after every step has succeeded, so on failure the caller's writer keeps its
  // former content.
  writer = command.Writer();
  return 0;
}

}  // namespace msgkit
