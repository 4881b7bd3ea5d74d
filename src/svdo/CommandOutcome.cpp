// CommandOutcome.cpp — what svdo asks a daemon beside its command, and the verdict it reads from the answers.
#include "svdo/CommandOutcome.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/message/AbstractDataArray.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "svdo/SvdoCommandCodes.h"
#include "svdo/SvdoCommandParser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kKeyField = "k";
constexpr const char* kPlayerField = "clplayerid";
constexpr const char* kPingField = "svdo";
constexpr const char* kProjectFolder = "svproj/";
constexpr const char* kObjectNameField = "o_name";

// The commands that name existing objects in "!SnKy".
constexpr uint32_t kCommandsOnObjects[] = {kSvdoRecallCode,    kSvdoUpdateCode,   kSvdoDeleteCode,
                                           kSvdoDuplicateCode, kSvdoShareifyCode, kSvdoUniquifyCode};

bool NamesObjects(uint32_t what) {
  for (const uint32_t code : kCommandsOnObjects) {
    if (code == what) return true;
  }
  return false;
}

bool IsCueServerCode(uint32_t what) { return (what >> 8) == (kSvdoCreateCode >> 8); }  // "Cue?"

const char* RefusalText(uint32_t what) {
  if (what == kResultNoPrivilege) return "no privilege";
  if (what == kResultUnsupported) return "not supported";
  return "a limit of the server was reached";
}

// "default/cues/3" of a data item's full path ("/<host>/<session>/svproj/default/cues/3").
String ClientPathOf(const String& nodePath) {
  const int32_t at = nodePath.FindText(String("/") + kProjectFolder);
  // The added 1 skips the slash in front of the folder: in "/h/s/svproj/default/cues/3" the match
  // is at 4, and 4 + 1 + 7 = 12 is where "default" starts. A path outside the project gives an
  // empty string, which matches no object asked for.
  return at < 0 ? String() : nodePath.Substring(uint32_t(at) + 1 + uint32_t(strlen(kProjectFolder)));
}

// The first `count` components, names as the frame calls them and indices one-based
// ("Input Level 1"); at least up to the last one that is not 0.
String AddressText(const ControlPointAddress& address, uint32_t count) {
  for (uint32_t c = 0; c < ControlPointAddress::kNumComponents; ++c) {
    // Trailing zeros are normally left out, but a zero before a later non-zero component must
    // stay, or the positions would shift. With `count` 1 and component 2 set, three words are
    // printed.
    if (address.GetComponent(c) != 0 && c + 1 > count) count = c + 1;
  }
  const IAddressProtocolTranslator& translator = GetAddressProtocolTranslator();
  String text;
  for (uint32_t c = 0; c < count; ++c) {
    const int16_t component = address.GetComponent(c);
    String word;
    // Negative components are the named ones. Indices from 0 up are printed plus one, and a
    // negative code without a name is printed as the raw number.
    if (component >= 0 || translator.GetComponentName(component, word) != 0) {
      char number[16];
      snprintf(number, sizeof(number), "%li", long(component) + (component >= 0 ? 1 : 0));
      word = number;
    }
    if ((c > 0 && text.AppendChar(' ') != 0) || text.AppendChars(word.Cstr()) != 0) break;  // out of memory: cut
  }
  return text;
}

// Whether the value read back is the one written: exact, but for the rounding of a
// float to the frame's parameter steps.
bool SameValue(const ControlPointValue& written, const ControlPointValue& read) {
  if (written.GetType() == kValueTypeFloat && read.GetType() == kValueTypeFloat) {
    const double a = written.GetFloat();
    const double b = read.GetFloat();
    // The tolerance is 1 % of the written value but at least 0.01: 0.4 for -40, 0.01 for 0.5.
    return std::fabs(a - b) <= 0.01 * std::max(1.0, std::fabs(a));
  }
  return written.GetType() == read.GetType() && written.ToString() == read.ToString();
}

}  // namespace

// Fills two queues around the command: before_ holds the questions that go ahead of it, after_
// those that follow it. awaited_ counts the pongs and keyed replies still due. A null payload asks
// nothing and returns 0; -1 means that a question could not be built, so the queues may be
// incomplete.
int32_t CommandOutcome::Prepare(const MessageRef& payload, uint32_t address, uint16_t port) {
  address_ = address;
  port_ = port;
  if (!payload) return 0;
  what_ = payload->what;
  cueServer_ = IsCueServerCode(what_);
  return cueServer_ ? PrepareCueServer(*payload) : PrepareMixer(*payload);
}

String CommandOutcome::Where() const {
  char text[96];
  snprintf(text, sizeof(text), "the %s at %s port %u", cueServer_ ? "cue server" : "mixer daemon",
           FormatIPAddressString(address_).Cstr(), unsigned(port_));
  return String(text);
}

// Builds the questions in the order their answers must arrive, because the pongs serve as markers
// between them. Creating in "default/cues/" gives before_ a listing of that folder and the ping
// "listed", and after_ the same listing and the ping "outcome", so awaited_ ends at 2.
int32_t CommandOutcome::PrepareCueServer(const Message& payload) {
  Queue<String> paths;
  String path;
  if (NamesObjects(what_)) {
    for (uint32_t i = 0; payload.ReadString(kFieldKeys, i, path) == 0; ++i) {
      if (paths.AppendItem(path) != 0) return -1;
    }
  } else if (what_ == kSvdoCreateSubcueCode) {
    int32_t typeId = -1;
    // A type given by id is an ordinary object that must be found. The name is used only when
    // there is no id; filling typeName_ then makes TakeDataItems look through the types and Judge
    // demand a match.
    if (payload.ReadInt32("subcuetypeid", 0, typeId) == 0) {
      if (paths.AppendItem(MakeDatabaseObjectPath("subcuetype", typeId)) != 0) return -1;
    } else if (payload.ReadString("ststr", 0, typeName_) == 0) {
      // Types are found by name: every type is read, and one must carry the name.
      if (paths.AppendItem(MakeDatabaseObjectPath("subcuetype", -1) + "*") != 0) return -1;
    }
  }
  if (paths.HasItems() && AskObjects(paths, before_) != 0) return -1;
  // A command on named objects goes only when all of them are there.
  if (NamesObjects(what_) && paths.HasItems()) {
    checksFirst_ = true;
    // The pong to this ping follows the objects' data, so once checked_ is set, MayGoOn can tell a
    // missing object from one whose data has not arrived yet.
    if (AskPing("checked") != 0) return -1;
  }
  Queue<String> created;
  if (what_ == kSvdoCreateCode) {
    // An object created under a given id is read back after the command; a new object
    // ("default/cues/") shows as a child its folder did not have before.
    MessageFieldIterator it = payload.IterateFieldNames(kMessageTypeCode);
    const String* name;
    while ((name = it.NextName()) != nullptr) {
      if ((name->EndsWith("/") ? newIn_.AppendItem(*name) : created.AppendItem(*name)) != 0) return -1;
    }
  } else if (what_ == kSvdoCreateSubcueCode) {
    int32_t subcueId = -1;
    // Without a "subcueid" the id stays -1 and the path is the folder of subcues, which is watched
    // for a new child. An id of 0 or more names one subcue, which is read back itself.
    const String subcue = MakeDatabaseObjectPath("subcue", payload.ReadInt32("subcueid", 0, subcueId) == 0 ? subcueId : -1);
    if ((subcueId >= 0 ? created.AppendItem(subcue) : newIn_.AppendItem(subcue)) != 0) return -1;
  }
  created_ = created.HasItems();
  if (created_) {
    // Read before too: an object already there is replaced, and the tool says so.
    MessageRef read = ObtainMessageFromPool(kCommandGetData);
    if (!read) return -1;
    for (uint32_t i = 0; i < created.GetNumItems(); ++i) {
      if (read->AppendString(kFieldKeys, String(kProjectFolder) + created[i]) != 0 ||
          createdPaths_.AppendItem(created[i]) != 0 || replaced_.AppendItem(false) != 0) {
        return -1;
      }
    }
    if (before_.AppendItem(read) != 0) return -1;
  }
  if (newIn_.HasItems() && ListFolders(before_) != 0) return -1;
  // "listed" closes the before_ queue. TakeDataItems takes what comes ahead of its pong as the old
  // state and what comes later as the result, so both earlier reads must be queued before it.
  if ((newIn_.HasItems() || created_) && AskPing("listed") != 0) return -1;
  if (newIn_.HasItems() && ListFolders(after_) != 0) return -1;
  if (created_ && AskObjects(created, after_) != 0) return -1;
  // This ping is queued even when there is nothing to read back, so each cue server command has at
  // least one answer to wait for, and a refusal can arrive ahead of it.
  return AskPing("outcome");
}

int32_t CommandOutcome::ListFolders(Queue<MessageRef>& into) {
  MessageRef read = ObtainMessageFromPool(kCommandGetData);
  if (!read) return -1;
  for (uint32_t i = 0; i < newIn_.GetNumItems(); ++i) {
    if (read->AppendString(kFieldKeys, String(kProjectFolder) + newIn_[i] + "*") != 0) return -1;
  }
  // Tells TakeDataItems to record children in listed_; without a listing it skips that step.
  foldersListed_ = true;
  return into.AppendItem(read);
}

// Asks for all `paths` in one message and enters each as an object that Judge expects to have been
// found. objectPaths_ and objectFound_ must stay the same length, since they are read by the same
// index.
int32_t CommandOutcome::AskObjects(const Queue<String>& paths, Queue<MessageRef>& into) {
  MessageRef read = ObtainMessageFromPool(kCommandGetData);
  if (!read) return -1;
  for (uint32_t i = 0; i < paths.GetNumItems(); ++i) {
    // The project lives below the project session's node: "*/*/svproj/<path>".
    if (read->AppendString(kFieldKeys, String(kProjectFolder) + paths[i]) != 0) return -1;
    if (paths[i].EndsWith("*")) continue;  // the types looked through for a name
    if (objectPaths_.AppendItem(paths[i]) != 0 || objectFound_.AppendItem(false) != 0) return -1;
  }
  return into.AppendItem(read);
}

int32_t CommandOutcome::AskPing(const char* tag) {
  MessageRef ping = ObtainMessageFromPool(kCommandPing);
  // Only "outcome" goes behind the command; "checked" and "listed" go ahead of it.
  Queue<MessageRef>& into = std::strcmp(tag, "outcome") == 0 ? after_ : before_;
  if (!ping || ping->AppendString(kPingField, String(tag)) != 0 || into.AppendItem(ping) != 0) return -1;
  ++awaited_;
  return 0;
}

// Mixer commands are checked by reading control points, each read under its own key, and need no
// pings. A code not handled here, or a payload without its address set, returns 0 with nothing to
// wait for.
int32_t CommandOutcome::PrepareMixer(const Message& payload) {
  if (what_ == kSvdoGoCode || what_ == kSvdoStopCode || what_ == kSvdoMoveCode) {
    int32_t player = -1;
    if (payload.ReadInt32(kPlayerField, 0, player) != 0) player = -1;
    player_ = player;
    ListAddressSet players;
    // A given player 3 runs the loop for 3 alone. A missing or negative number asks for players 0
    // to kSvdoCheckedPlayers - 1, and JudgeRead is then content with any one that has a cue list.
    for (int32_t p = player >= 0 ? player : 0; p < (player >= 0 ? player + 1 : kSvdoCheckedPlayers); ++p) {
      const ControlPointAddress active(component::kAutomation, component::kActive, component::kCueList, component::kID,
                                       int16_t(p));
      if (players.GetAddresses().AppendItem(active) != 0) return -1;
    }
    MessageRef archive = ObtainMessageFromPool(0);
    if (!archive || players.SaveToMessage(*archive) != 0) return -1;
    return AskKeyed(archive, ReadPurpose::kPlayers, before_);
  }
  MessageRef archive;
  if (what_ == kSvdoSetValuesCode) {
    if (payload.ReadMessage(kAddressSetField, 0, archive) != 0 || !archive) return 0;
    const ControlPointValueSetRef values = GetArchivedValueSet(payload, 0);
    ValueIteratorRef walk = values ? values->CreateIteratorImplementation() : ValueIteratorRef();
    const ControlPointValue* value = walk ? walk->GetNextValue() : nullptr;
    // The first value of the set is what JudgeRead compares the read-back with. If there is none,
    // written_ stays unset and it is enough that each address holds a value.
    if (value != nullptr) written_ = *value;
    return AskKeyed(archive, ReadPurpose::kWritten, after_);
  }
  if (what_ == kSvdoCopyValuesCode) {
    MessageRef destination;
    if (payload.ReadMessage(kAddressSetField, 0, archive) != 0 || !archive ||
        payload.ReadMessage(kAddressSetField, 1, destination) != 0 || !destination) {
      return 0;
    }
    // The source is read ahead of the command, since the copy could change it where the two sets
    // overlap. The destination is read afterwards and need only hold values, as written_ stays
    // unset for a copy.
    if (AskKeyed(archive, ReadPurpose::kSource, before_) != 0) return -1;
    return AskKeyed(destination, ReadPurpose::kWritten, after_);
  }
  return 0;
}

// Queues one read and notes which addresses it must answer. numReads_ and awaited_ rise only at
// the end, so a read that failed halfway is neither matched to a reply nor judged.
int32_t CommandOutcome::AskKeyed(const MessageRef& addressArchive, ReadPurpose purpose, Queue<MessageRef>& into) {
  if (numReads_ >= sizeof(reads_) / sizeof(reads_[0])) return -1;
  KeyedRead& read = reads_[numReads_];
  char key[32];
  snprintf(key, sizeof(key), "svdo-outcome-%u", unsigned(numReads_));
  read.key = key;
  read.purpose = purpose;
  // The archive is the set itself (a "csi" Message); it is read back through a holder.
  MessageRef holder = ObtainMessageFromPool(0);
  if (!holder || holder->AppendMessage(kAddressSetField, addressArchive) != 0) return -1;
  const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*holder, 0);
  if (addresses && addresses->TypeCode() == kIndexedBlockAddressSetTypeCode) {
    // Lets AddressText print trailing zero components that the set really names: with three named
    // components, a last index of 0 still shows as "1".
    read.namedComponents = static_cast<const IndexedBlockAddressSet&>(*addresses).GetNumComponents();
  }
  if (addresses) {
    AddressIteratorRef walk = addresses->CreateIteratorImplementation();
    for (const ControlPointAddress* a = walk ? walk->GetNextAddress() : nullptr; a != nullptr;
         a = walk->GetNextAddress()) {
      // The list is capped to bound the work. `more` records that the set goes on, which makes
      // JudgeRead more lenient about gaps.
      if (read.addresses.GetNumItems() >= kSvdoMaxCheckedAddresses) {
        read.more = true;
        break;
      }
      if (read.addresses.AppendItem(*a) != 0) return -1;
    }
  }
  MessageRef request = ObtainMessageFromPool(kSvdoKeyedRequestCode);
  // The reply is expected to carry this key back; TakeKeyedValues finds the read by it, so replies
  // may come in any order.
  if (!request || request->AppendString(kKeyField, read.key) != 0 ||
      request->AppendMessage(kAddressSetField, addressArchive) != 0 || into.AppendItem(request) != 0) {
    return -1;
  }
  ++numReads_;
  ++awaited_;
  return 0;
}

// Sorts one reply into the state that MayGoOn and Judge read later. Replies of other kinds are
// ignored, so unrelated traffic on the connection does no harm to the count.
void CommandOutcome::Take(const Message& reply) {
  if (cueServer_) {
    if (reply.what == kResultDataItems) {
      TakeDataItems(reply);
    } else if (reply.what == kResultNoPrivilege || reply.what == kResultUnsupported ||
               reply.what == kResultLimitReached) {
      MessageRef rejected;
      // The code stays 0 when the refusal does not include the rejected message.
      const uint32_t code = (reply.ReadMessage(kFieldRejected, 0, rejected) == 0 && rejected) ? rejected->what : 0;
      refused_ = true;
      // The objects the command names, so that a refusal of one of several says which it was about.
      String objects;
      const Queue<String>& named = createdPaths_.HasItems() ? createdPaths_ : objectPaths_;
      // Objects are added only when the command itself was refused, not one of the reads or pings,
      // and at most eight of them, to keep the line short.
      for (uint32_t i = 0; code == what_ && i < named.GetNumItems() && i < 8; ++i) {
        objects = objects + (i == 0 ? " of " : ", ") + DescribeDatabaseObjectPath(named[i]);
      }
      if (refusals_.AppendItem(String("[") + MakeTypeCodeText(code) + "]" + objects + ": " + RefusalText(reply.what)) !=
          0) {
        MSGKIT_WARN_OUT_OF_MEMORY;  // still a failure, told without its text
      }
    } else if (reply.what == kResultPong && reply.HasField(kPingField) && awaited_ > 0) {
      String tag;
      if (reply.ReadString(kPingField, 0, tag) == 0 && tag == "listed") pastFirstPong_ = true;
      if (tag == "checked") checked_ = true;
      --awaited_;
    }
    return;
  }
  if (reply.what == kSvdoKeyedValuesCode) TakeKeyedValues(reply);
}

void CommandOutcome::TakeDataItems(const Message& reply) {
  MessageFieldIterator it = reply.IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    const String path = ClientPathOf(*name);
    // Type nodes serve only the search by name here; the `continue` keeps them out of the object
    // and folder checks below.
    if (typeName_.Length() > 0 && path.StartsWith(MakeDatabaseObjectPath("subcuetype", -1))) {
      MessageRef type;
      String typeName;
      if (reply.ReadMessage(*name, 0, type) == 0 && type && type->ReadString(kObjectNameField, 0, typeName) == 0 &&
          typeName == typeName_) {
        typeNameFound_ = true;
      }
      continue;
    }
    // A created object counts only as read after the create; before it, it is replaced.
    bool createdHere = false;
    for (uint32_t i = 0; i < createdPaths_.GetNumItems(); ++i) {
      if (!(createdPaths_[i] == path)) continue;
      createdHere = true;
      // Example for a create under "default/cues/3": if the item arrives before the "listed" pong,
      // it only marks the object as replaced. The item that arrives after the pong sets
      // objectFound_.
      if (!pastFirstPong_) replaced_[i] = true;
    }
    for (uint32_t i = 0; i < objectPaths_.GetNumItems(); ++i) {
      if (objectPaths_[i] == path && (!createdHere || pastFirstPong_)) objectFound_[i] = true;
    }
    const int32_t slash = path.LastIndexOfChar('/');
    if (!foldersListed_ || slash < 0) continue;
    // "default/cues/3" has its last slash at 12, so the folder is the first 13 characters,
    // "default/cues/". It must equal the watched folder, which leaves out deeper nodes.
    const String folder = path.GetRange(0, uint32_t(slash) + 1);
    for (uint32_t i = 0; i < newIn_.GetNumItems(); ++i) {
      // A child first seen after the command is new; one seen before stays old.
      if (newIn_[i] == folder && !listed_.ContainsKey(path) && listed_.PutValue(path, pastFirstPong_) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
      }
    }
  }
}

void CommandOutcome::TakeKeyedValues(const Message& reply) {
  String key;
  if (reply.ReadString(kKeyField, 0, key) != 0) return;
  for (uint32_t i = 0; i < numReads_; ++i) {
    KeyedRead& read = reads_[i];
    // A read takes one reply; a repeated one must not lower awaited_ again.
    if (read.key != key || read.answered) continue;
    const ControlPointAddressSetRef addresses = GetArchivedAddressSet(reply, 0);
    const ControlPointValueSetRef values = GetArchivedValueSet(reply, 0);
    if (addresses && values &&
        FillValueTable(*addresses, *values, read.values, kSvdoMaxCheckedAddresses + kSvdoCheckedPlayers) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    }
    // Set even when the reply held no usable sets. The wait then ends, and JudgeRead reports the
    // addresses as missing from the empty table.
    read.answered = true;
    if (awaited_ > 0) --awaited_;
  }
}

// Meant to be asked after the "checked" pong. Objects being created count as found only after the
// command, so for them this would be false beforehand. With no objects to check, only a refusal
// holds the command back.
bool CommandOutcome::MayGoOn() const {
  if (refused_) return false;
  for (uint32_t i = 0; i < objectFound_.GetNumItems(); ++i) {
    if (!objectFound_[i]) return false;
  }
  return true;
}

// Logs every failure it finds instead of stopping at the first, and returns -1 if there was one,
// else 0. It changes no state.
int32_t CommandOutcome::Judge() const {
  const String where = Where();
  // Starting from refused_ keeps the failure even if its text could not be stored in refusals_.
  int32_t result = refused_ ? -1 : 0;
  for (uint32_t i = 0; i < refusals_.GetNumItems(); ++i) {
    WriteLogLine(kLogError, "Error, %s refused %s\n", where.Cstr(), refusals_[i].Cstr());
    result = -1;
  }
  for (uint32_t i = 0; i < objectPaths_.GetNumItems(); ++i) {
    if (objectFound_[i]) continue;
    WriteLogLine(kLogError, created_ ? "Error, %s did not create %s [%s]\n" : "Error, %s has no %s [%s]\n",
                 where.Cstr(), DescribeDatabaseObjectPath(objectPaths_[i]).Cstr(), objectPaths_[i].Cstr());
    result = -1;
  }
  for (uint32_t i = 0; i < newIn_.GetNumItems(); ++i) {
    // One child marked new in listed_ is enough; children that were there before the command carry
    // false.
    bool gained = false;
    HashtableIterator<String, bool> it(listed_);
    const String* child;
    bool* isNew;
    while (!gained && it.GetNextKeyAndValue(child, isNew) == 0) gained = *isNew && child->StartsWith(newIn_[i]);
    if (gained) continue;
    WriteLogLine(kLogError, "Error, %s created no new %s in [%s]\n", where.Cstr(),
                 DescribeDatabaseObjectPath(newIn_[i]).Cstr(), newIn_[i].Cstr());
    result = -1;
  }
  if (notSent_) {
    WriteLogLine(kLogError, "Error, [%s] was not sent to %s: nothing was changed\n", MakeTypeCodeText(what_).Cstr(),
                 where.Cstr());
    result = -1;
  }
  // The note about a replaced object is written only if no failure has turned up so far, as it
  // would mislead beside an error about the same command.
  for (uint32_t i = 0; result == 0 && i < createdPaths_.GetNumItems(); ++i) {
    if (replaced_[i]) {
      WriteLogLine(kLogWarning, "Note, %s replaced the %s that was there [%s]\n", where.Cstr(),
                   DescribeDatabaseObjectPath(createdPaths_[i]).Cstr(), createdPaths_[i].Cstr());
    }
  }
  if (typeName_.Length() > 0 && !typeNameFound_) {
    WriteLogLine(kLogError, "Error, %s has no subcue type named [%s]\n", where.Cstr(), typeName_.Cstr());
    result = -1;
  }
  for (uint32_t i = 0; i < numReads_; ++i) {
    // Reads that got no reply are judged too; their value table is empty, so they fail.
    if (JudgeRead(reads_[i]) != 0) result = -1;
  }
  return result;
}

int32_t CommandOutcome::JudgeRead(const KeyedRead& read) const {
  const String where = Where();
  if (read.purpose == ReadPurpose::kPlayers) {
    bool anyPlayer = false;
    bool anyList = false;
    for (uint32_t i = 0; i < read.addresses.GetNumItems(); ++i) {
      const ControlPointValue* list = read.values.GetValuePointer(read.addresses[i]);
      // No value means that the player does not exist. A value below 0 means that it exists
      // without a cue list, and the messages below tell the two apart.
      if (list == nullptr || list->GetType() == kValueTypeUnset) continue;
      anyPlayer = true;
      anyList = anyList || list->GetInt32(-1) >= 0;
    }
    if (anyList) return 0;
    if (player_ >= 0 && anyPlayer) {
      // Players are counted from 0 inside and from 1 in the text: player_ 2 is reported as player
      // 3.
      WriteLogLine(kLogError, "Error, cue list player %li of %s has no cue list\n", long(player_) + 1, where.Cstr());
    } else if (player_ >= 0) {
      WriteLogLine(kLogError, "Error, %s has no cue list player %li\n", where.Cstr(), long(player_) + 1);
    } else {
      WriteLogLine(kLogError, anyPlayer ? "Error, no cue list player of %s has a cue list\n"
                                        : "Error, %s has no cue list players\n",
                   where.Cstr());
    }
    return -1;
  }
  // Each control point must hold a value; a set larger than was listed, at least one.
  int32_t result = 0;
  uint32_t missing = 0;
  constexpr uint32_t kNamedMissing = 8;
  for (uint32_t i = 0; i < read.addresses.GetNumItems(); ++i) {
    const ControlPointValue* value = read.values.GetValuePointer(read.addresses[i]);
    const String text = AddressText(read.addresses[i], read.namedComponents);
    if (value != nullptr && value->GetType() != kValueTypeUnset) {
      if (written_.GetType() == kValueTypeUnset || SameValue(written_, *value)) continue;
      // Taken but not kept: the frame refused the value or put another in its place.
      if (missing++ < kNamedMissing) {
        WriteLogLine(kLogError, "Error, %s kept [%s] at %s instead of setting it to %s\n", where.Cstr(), text.Cstr(),
                     value->ToString().Cstr(), written_.ToString().Cstr());
      }
      result = -1;
      continue;
    }
    // For a set cut at the cap, a gap is accepted as long as anything came back; with an empty
    // table each listed address is still reported.
    if (read.more && read.values.HasItems()) continue;
    if (missing++ < kNamedMissing) {
      WriteLogLine(kLogError,
                   read.purpose == ReadPurpose::kSource ? "Error, %s holds no value at [%s] to copy\n"
                                                        : "Error, %s has no control point [%s]\n",
                   where.Cstr(), text.Cstr());
    }
    result = -1;
  }
  if (missing > kNamedMissing) {
    WriteLogLine(kLogError, "Error, %s: %lu more control points without a value\n", where.Cstr(),
                 static_cast<unsigned long>(missing - kNamedMissing));
  }
  return result;
}

void CommandOutcome::LogNoAnswer(bool closed) const {
  if (closed) {
    WriteLogLine(kLogError, "Error, %s closed the connection before it told the outcome of [%s]\n", Where().Cstr(),
                 MakeTypeCodeText(what_).Cstr());
  } else {
    // The division drops fractions of a second.
    WriteLogLine(kLogError, "Error, %s told no outcome of [%s] within %lu s\n", Where().Cstr(),
                 MakeTypeCodeText(what_).Cstr(), static_cast<unsigned long>(kSvdoOutcomeWaitMicros / 1'000'000));
  }
}

}  // namespace msgkit
