// SysexEntry.h — one system-exclusive message of an externals subcue, with its target and references.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// One message an externals subcue sends when recalled: device type and command, the
/// bytes, where the frame sends them (target and port), wait time, track-from-top
/// setting, the script template's widget state, and the project objects it uses.
/// Reference-counted (held by SysexSubcueData through Refs); one thread at a time.
/// SaveToMessage fails (-1) only when an append fails; SetFromMessage never fails.
class SysexEntry : public RefCountable {
 public:
  static constexpr uint8_t kFrameAllTargets = 63;  // shown "all"
  static constexpr uint8_t kFrameCueEngine = 56;   // shown "zizirer"
  static constexpr uint8_t kPortCubrelay = 1;
  static constexpr int32_t kTrackFromTopYes = 0;
  static constexpr int32_t kTrackFromTopNo = 1;
  static constexpr int32_t kTrackFromTopByKey = 2;

  /// Per database type name ("cue", "supportfile", …), the ids of the objects used.
  using ReferenceTable = Hashtable<String, Queue<int32_t>>;

  SysexEntry() = default;
  SysexEntry(const SysexEntry& other) : RefCountable(other) { *this = other; }
  /// Copies every field, the references included.
  SysexEntry& operator=(const SysexEntry& other);

  /// Appends "se_ref" (when there are references), "se_act", "se_type", "se_cmd",
  /// "se_wrn", "se_gui", "se_fr", "se_pr", "se_wt", "se_cmt", "se_ssx", "se_tttm",
  /// "se_tttk", "se_tttu", each one left out at its default except "se_type", "se_cmd"
  /// and "se_gui". -1 at the first failure.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const;
  /// Reads every field, a missing or mistyped one giving its default. Always 0.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive);
  /// Every field but the references (data byte by byte, template states as Messages).
  [[nodiscard]] bool operator==(const SysexEntry& other) const;
  [[nodiscard]] bool operator!=(const SysexEntry& other) const { return !(*this == other); }
  /// `indent` spaces, then "[type / command]: enabled=… frame=… port=… waitTime=…
  /// Cmt=[…] tttMode=… tttKey=[…] user=…".
  [[nodiscard]] String ToString(int32_t indent = 0) const;
  /// Appends the data bytes as one raw "se_ssx" value; -1 (logged) when the buffer
  /// cannot be had.
  [[nodiscard]] int32_t AppendDataField(Message& archive) const;

  [[nodiscard]] bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  /// Device type or template (column "Type").
  [[nodiscard]] const String& GetType() const { return type_; }
  void SetType(const String& type) { type_ = type; }
  [[nodiscard]] const String& GetCommand() const { return command_; }
  void SetCommand(const String& command) { command_ = command; }
  [[nodiscard]] const String& GetComment() const { return comment_; }
  void SetComment(const String& comment) { comment_ = comment; }
  [[nodiscard]] const String& GetWarning() const { return warning_; }
  void SetWarning(const String& warning) { warning_ = warning; }
  /// 63 every target, 56 the cue engine, n the DSP numbered n + 1.
  [[nodiscard]] uint8_t GetFrame() const { return frame_; }
  void SetFrame(uint8_t frame) { frame_ = frame; }
  /// 0 None, 1 Cubrelay, 2 C (RS-232), 3 A (RS-422), 4 B (RS-422), 5 MIDI.
  [[nodiscard]] uint8_t GetPort() const { return port_; }
  void SetPort(uint8_t port) { port_ = port; }
  [[nodiscard]] uint32_t GetWaitTimeMillis() const { return waitTimeMillis_; }
  void SetWaitTimeMillis(uint32_t millis) { waitTimeMillis_ = millis; }
  /// The script template's widget values, from which the bytes were generated.
  [[nodiscard]] const Message& GetTemplateState() const { return templateState_; }
  [[nodiscard]] Message& GetTemplateState() { return templateState_; }
  /// The system-exclusive bytes to send.
  [[nodiscard]] const Queue<uint8_t>& GetData() const { return data_; }
  [[nodiscard]] Queue<uint8_t>& GetData() { return data_; }
  /// 0 "Yes", 1 "No", 2 by key.
  [[nodiscard]] int32_t GetTrackFromTopMode() const { return trackFromTopMode_; }
  void SetTrackFromTopMode(int32_t mode) { trackFromTopMode_ = mode; }
  [[nodiscard]] const String& GetTrackFromTopKey() const { return trackFromTopKey_; }
  void SetTrackFromTopKey(const String& key) { trackFromTopKey_ = key; }
  /// Whether the mode was chosen by hand.
  [[nodiscard]] bool IsTrackFromTopSetByUser() const { return trackFromTopSetByUser_; }
  void SetTrackFromTopSetByUser(bool byUser) { trackFromTopSetByUser_ = byUser; }
  [[nodiscard]] const ReferenceTable& GetReferences() const { return references_; }
  [[nodiscard]] ReferenceTable& GetReferences() { return references_; }

 private:
  [[nodiscard]] int32_t SaveReferences(Message& archive) const;
  void RestoreReferences(const Message& archive);
  void RestoreData(const Message& archive);

  bool enabled_ = true;
  String type_;
  String command_;
  String comment_;
  String warning_;
  uint8_t frame_ = kFrameAllTargets;
  uint8_t port_ = kPortCubrelay;
  uint32_t waitTimeMillis_ = 0;
  Message templateState_;
  Queue<uint8_t> data_;
  int32_t trackFromTopMode_ = kTrackFromTopNo;
  String trackFromTopKey_;
  bool trackFromTopSetByUser_ = false;
  ReferenceTable references_;
};

using SysexEntryRef = Ref<SysexEntry>;

}  // namespace msgkit
