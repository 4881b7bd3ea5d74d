// CommandOutcome.h — what svdo asks a daemon beside its command, and the verdict it reads from the answers.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// How long svdo waits for a daemon's answers once its command is written.
constexpr uint64_t kSvdoOutcomeWaitMicros = 10'000'000;
/// Players looked at for a player command without a player word (every player).
constexpr int16_t kSvdoCheckedPlayers = 32;
/// Most control points whose read-back is checked one by one.
constexpr uint32_t kSvdoMaxCheckedAddresses = 4096;

/// The questions that tell whether a command took effect, asked on the command's own
/// connection in the daemon's own protocol, and the verdict on their answers.
/// - Cue server: a read ("!Pc5") of the objects the command names and a ping ("!Pc9"),
///   answered before the command is sent at all: when one of them is not there, nothing
///   is sent, so a command on several objects changes all of them or none. Then the
///   command and a ping last; the pong ("!Pr5") shows that all before it was handled. A
///   create under given ids reads them before (to tell an object it replaces) and after;
///   a create of a new object (whose id the server chooses) lists the folder before and
///   after, a ping between: some child must be new. A named object that is not there, no
///   new child, or a refusal ("!Pr3", "!Pr6", "!Pr8"), fails.
/// - Mixer daemon: keyed reads ("ovt7", answered by "ovr2"): the players' active cue
///   list before a player command, the source before a copy, and the written control
///   points after a set or a copy. A player that does not exist or has no cue list, or
///   a control point that has no value, fails.
class CommandOutcome {
 public:
  /// Prepares the questions for `payload`, sent to `address`:`port`. -1 when out of
  /// memory (logged); the command may then still go, unjudged.
  [[nodiscard]] int32_t Prepare(const MessageRef& payload, uint32_t address, uint16_t port);
  [[nodiscard]] const Queue<MessageRef>& Before() const { return before_; }
  [[nodiscard]] const Queue<MessageRef>& After() const { return after_; }
  /// True while an answer is still to come.
  [[nodiscard]] bool IsAwaiting() const { return awaited_ > 0; }
  /// True when the command may go only once the questions of `Before()` are answered.
  [[nodiscard]] bool ChecksFirst() const { return checksFirst_; }
  /// True once those answers are in.
  [[nodiscard]] bool IsChecked() const { return checked_; }
  /// True when they allow the command: every object it names is there, nothing refused.
  [[nodiscard]] bool MayGoOn() const;
  /// Notes that the command was not sent because the check failed (said by `Judge`).
  void MarkNotSent() { notSent_ = true; }
  /// Takes one Message from the daemon; anything that answers no question is ignored.
  void Take(const Message& reply);
  /// 0 when the command took effect; else -1, each failure logged with the daemon's
  /// address and port and the object or value concerned.
  [[nodiscard]] int32_t Judge() const;
  /// Logs that the daemon told no outcome (`closed`: it closed the connection first).
  void LogNoAnswer(bool closed) const;

 private:
  enum class ReadPurpose : uint8_t { kPlayers = 0, kSource = 1, kWritten = 2 };
  struct KeyedRead {
    String key;
    ReadPurpose purpose = ReadPurpose::kWritten;
    Queue<ControlPointAddress> addresses;  // the first kSvdoMaxCheckedAddresses asked
    uint32_t namedComponents = 0;          // components the command named, for messages
    bool more = false;                     // the set held more than were listed
    bool answered = false;
    Hashtable<ControlPointAddress, ControlPointValue> values;
  };

  [[nodiscard]] int32_t PrepareCueServer(const Message& payload);
  [[nodiscard]] int32_t PrepareMixer(const Message& payload);
  [[nodiscard]] int32_t AskObjects(const Queue<String>& paths, Queue<MessageRef>& into);
  [[nodiscard]] int32_t AskKeyed(const MessageRef& addressArchive, ReadPurpose purpose, Queue<MessageRef>& into);
  [[nodiscard]] int32_t AskPing(const char* tag);
  [[nodiscard]] int32_t ListFolders(Queue<MessageRef>& into);
  void TakeDataItems(const Message& reply);
  void TakeKeyedValues(const Message& reply);
  [[nodiscard]] int32_t JudgeRead(const KeyedRead& read) const;
  [[nodiscard]] String Where() const;

  uint32_t address_ = 0;
  uint16_t port_ = 0;
  uint32_t what_ = 0;
  bool cueServer_ = false;
  int32_t player_ = -1;  // -1: every player
  ControlPointValue written_;  // the value a set wrote (unset for other commands)
  Queue<MessageRef> before_;
  Queue<MessageRef> after_;
  uint32_t awaited_ = 0;
  Queue<String> objectPaths_;  // database paths as svdo names them ("default/cues/3")
  Queue<bool> objectFound_;
  bool created_ = false;  // the paths are objects the command creates, read back after it
  Queue<String> newIn_;   // folders that must gain a child ("default/cues/")
  Hashtable<String, bool> listed_;  // their children: false when seen before the command
  bool pastFirstPong_ = false;      // the folders' first listing is complete
  bool foldersListed_ = false;
  String typeName_;  // a subcue type looked for by name
  bool typeNameFound_ = false;
  bool checksFirst_ = false;  // the command waits for the answers about its objects
  bool checked_ = false;
  bool notSent_ = false;
  Queue<String> createdPaths_;  // objects created under given ids
  Queue<bool> replaced_;        // each was there before the create
  KeyedRead reads_[2];  // a copy asks twice, every other command once at most
  uint32_t numReads_ = 0;
  Queue<String> refusals_;
  bool refused_ = false;
};

}  // namespace msgkit
