// DeckEntriesFromDrops.cpp — deck entries from file URLs with their hints, deck data and dragged database objects.
#include "editors/DeckEntriesFromDrops.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "db/OrvDBObject.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"

#include <QByteArray>
#include <QFile>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>

namespace msgkit {

namespace {

/// What-code of a deck subcue's data Message.
constexpr uint32_t kDeckSubcueWhat = 3;

// The deck's own table is filled first, so when the put into newEntries fails the entry stays in
// destination although the result is -1. Both tables are given the same entry reference, and a
// null newEntries means that the caller wants no list of the additions.
int32_t PutNewEntry(ReelixDeckData& destination, NewDeckEntryTable* newEntries, uint8_t id,
                    const ReelixDeckEntryRef& entry) {
  if (destination.GetEntries().PutValue(id, entry) != 0) return -1;
  if (newEntries != nullptr && newEntries->PutValue(id, entry) != 0) return -1;
  return 0;
}

// A dropped path that would name a file off the playback drive: inside its audio folder
// one that climbs out ("..") or starts again at the root, elsewhere a bare name that is
// no file at all.
bool LeavesAudioFolder(const QString& path) {
  static const QString kAudioFolder = QStringLiteral("tapxaudio/");
  // The first "tapxaudio/" in the path counts, as in EntryFileNameFromPath, so the part checked
  // here is the part that is later stored. "/mnt/tapxaudio/a/b.wav" leaves "a/b.wav". Without the
  // folder, lastIndexOf gives -1 for a path with no slash, and mid(0) then keeps the whole name.
  const int audio = path.indexOf(kAudioFolder);
  const QString inside = audio >= 0 ? path.mid(audio + kAudioFolder.size()) : path.mid(path.lastIndexOf(u'/') + 1);
  // A path ending in a slash leaves nothing to play, and "tapxaudio//x.wav" leaves "/x.wav", which
  // starts at the root again; both are refused.
  if (inside.isEmpty() || inside.startsWith(u'/')) return true;
  // Whole path components are compared, so "a/../b.wav" is refused while a name such as
  // "take..2.wav" passes.
  return inside.split(u'/').contains(QStringLiteral(".."));
}

// Works in two passes: every name is checked before the first entry is made, so a refused path
// leaves the deck untouched. A failure in the second pass returns -1 but keeps the entries of the
// files before it.
int32_t InsertFiles(const QMimeData* mimeData, ReelixDeckData& destination, NewDeckEntryTable* newEntries,
                    int32_t firstChannel, bool& filesAdded, bool& contentFlag) {
  const QStringList names = GetDroppedFileNames(mimeData, 1);
  for (const QString& name : names) {
    if (!LeavesAudioFolder(name)) continue;
    (void)WriteLogLine(kLogError, "Deck drop refused: \"%s\" lies outside the playback drive's tapxaudio folder; "
                                  "no entry added\n", name.toUtf8().constData());
    return -1;
  }
  // Both hint arrays are read by the position of the file in names. A missing hint is an empty
  // array, and a short one simply gives no hint to the files past its end.
  const QByteArray lengths = mimeData->data(QString::fromLatin1(kDeckLengthsHintMimeType));
  const QByteArray channels = mimeData->data(QString::fromLatin1(kDeckChannelsHintMimeType));
  for (qsizetype i = 0; i < names.size(); ++i) {
    const String name = EntryFileNameFromPath(names[i]);
    ReelixDeckEntryRef entry(NewObject<ReelixDeckEntry>());
    if (!entry) return -1;
    const qsizetype offset = i * 8;
    // File 2 needs bytes 16 to 23, so its length is read only when the array holds at least 24
    // bytes.
    if (lengths.size() >= offset + 8) {
      uint8_t bytes[8];
      std::memcpy(bytes, lengths.constData() + offset, 8);
      uint64_t length = 0;
      // The bytes are joined from the highest down, which makes the result independent of the
      // host's byte order: E8 03 followed by six zeros gives 0x3E8, or 1000.
      for (int b = 7; b >= 0; --b) length = (length << 8) | bytes[b];
      entry->SetLengthHint(int64_t(length));
    }
    entry->SetFileName(name);
    int32_t count = 1;
    // Mode 0 or 2 depends on whether the caller named a first channel; a channel hint below
    // overrides either with mode 1.
    int32_t mode = firstChannel < 0 ? 0 : 2;
    if (i < channels.size()) {
      const uint8_t hinted = uint8_t(channels[i]);
      // The cast to uint8_t keeps bytes above 127 positive, and a hinted 0 is raised to one
      // channel.
      count = hinted > 1 ? hinted : 1;
      mode = 1;
    }
    Queue<int16_t> sends;
    if (destination.GetFreeChannels(count, firstChannel, firstChannel >= 0, sends) != 0) return -1;
    entry->GetChannels() = sends;
    entry->SetChannelCountMode(mode);
    const uint8_t id = destination.GetFirstFreeEntryID();
    // With no ID left the drop stops here, and the entries already added stay in the deck.
    if (id == kNoFreeEntryID) return -1;
    if (PutNewEntry(destination, newEntries, id, entry) != 0) return -1;
    filesAdded = true;
  }
  // Set only once all files are in, whereas filesAdded is already true after the first one.
  contentFlag = true;
  return 0;
}

// Declared ahead because the two functions call each other: AddFromNested hands each inner Message
// back to AddFromMessage with the depth raised by one.
int32_t AddFromMessage(const Message& message, ReelixDeckData& destination, NewDeckEntryTable* newEntries,
                       int64_t playAt, bool acceptDatabaseObjects, bool& contentFlag, int32_t depth);

/// Tries each nested Message; 0 at the first that gives entries.
int32_t AddFromNested(const Message& message, ReelixDeckData& destination, NewDeckEntryTable* newEntries,
                      int64_t playAt, bool acceptDatabaseObjects, bool& contentFlag, int32_t depth) {
  MessageRef nested;
  // The index runs until ReadMessage fails, which marks the end of the field; an inner Message
  // that yields nothing only moves the search on to the next.
  for (uint32_t i = 0; message.ReadMessage("subval", i, nested) == 0; ++i) {
    if (nested && AddFromMessage(*nested, destination, newEntries, playAt, acceptDatabaseObjects, contentFlag,
                                 depth + 1) == 0) {
      return 0;
    }
  }
  for (const char* field : {static_cast<const char*>(nullptr), "values"}) {
    const ControlPointValueSetRef values = GetArchivedValueSet(message, 0, field);
    ValueIteratorRef it;
    uint32_t count = 0;
    if (!values || values->GetSize(count) != 0 || values->GetIterator(it) != 0 || !it) continue;
    // A value set may repeat its values without end: walk its own count, and never past the limit.
    count = std::min(count, kMaxDropValues);
    for (uint32_t i = 0; i < count; ++i) {
      const ControlPointValue* value = it->GetNextValue();
      if (value == nullptr) break;
      // Only values that are themselves Messages can hold entries, so numbers, strings and the
      // like are passed over.
      if (value->GetType() != kValueTypeMessage || !value->GetMessage()) continue;
      if (AddFromMessage(*value->GetMessage(), destination, newEntries, playAt, acceptDatabaseObjects, contentFlag,
                         depth + 1) == 0) {
        return 0;
      }
    }
    if (field == nullptr) {
      for (uint32_t i = 0; message.ReadMessage("values", i, nested) == 0; ++i) {
        if (nested && AddFromMessage(*nested, destination, newEntries, playAt, acceptDatabaseObjects, contentFlag,
                                     depth + 1) == 0) {
          return 0;
        }
      }
    }
  }
  return -1;
}

// Makes one entry for each dragged object that yields a usable number. The number is stored as
// text in the file name and the kind tells how to read it: cue 12 becomes kind 9 with the name
// "12".
int32_t AddDatabaseObjects(const Message& message, ReelixDeckData& destination, NewDeckEntryTable* newEntries,
                           int64_t playAt, bool& contentFlag) {
  Hashtable<int32_t, MessageRef> objects;
  if (GetDraggedObjects(message, objects) != 0) return -1;
  bool added = false;
  HashtableIterator<int32_t, MessageRef> it(objects, kHashtableIteratorNoRegister);
  const int32_t* key = nullptr;
  MessageRef* object = nullptr;
  while (it.GetNextKeyAndValue(key, object) == 0) {
    if (!*object) continue;
    int32_t number = -1;
    uint8_t kind = 0;
    // Cue and subcue header objects are numbered by their key in the table, while cue entries and
    // subcue entries carry the number of what they refer to in a field. The continue statements
    // inside the switch go on to the next object.
    switch ((*object)->what) {
      case kOrvCueEntryTypeCode:
        if ((*object)->ReadInt32("ce_cueid", 0, number) != 0) continue;
        kind = kDeckEntryKindCue;
        break;
      case kOrvCueTypeCode:
        number = *key;
        kind = kDeckEntryKindCue;
        break;
      case kOrvSubcueHeaderTypeCode:
        number = *key;
        kind = kDeckEntryKindSubcue;
        break;
      case kOrvSubcueEntryTypeCode:
        if ((*object)->ReadInt32("se_scid", 0, number) != 0) continue;
        kind = kDeckEntryKindSubcue;
        break;
      default:
        continue;
    }
    if (number < 0) continue;
    const uint8_t id = destination.GetFirstFreeEntryID();
    if (id == kNoFreeEntryID) return -1;
    ReelixDeckEntryRef entry(NewObject<ReelixDeckEntry>());
    if (!entry) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    entry->SetKind(kind);
    entry->SetFileName(String(std::to_string(number).c_str()));
    entry->SetPlayAt(playAt);
    if (PutNewEntry(destination, newEntries, id, entry) != 0) return -1;
    added = true;
  }
  // A drag with no usable object counts as a failure, and contentFlag then keeps the caller's
  // value.
  if (!added) return -1;
  contentFlag = true;
  return 0;
}

// Tries the possible contents in turn: an archive is searched through its inner Messages, deck
// data replaces the destination, and what remains is read as dragged database objects if the
// caller accepts them. A step that fails falls through to the next one.
int32_t AddFromMessage(const Message& message, ReelixDeckData& destination, NewDeckEntryTable* newEntries,
                       int64_t playAt, bool acceptDatabaseObjects, bool& contentFlag, int32_t depth) {
  // The outermost Message has depth 0, so one at depth 64 is refused; this bounds the recursion on
  // deeply nested input.
  if (depth >= kMaxDropNesting) return -1;
  const Message* source = &message;
  // Owns the decompressed Message for the rest of the call, since source is only a raw pointer
  // into it.
  MessageRef plain;
  if ((message.what == kSubscriberValueTableTypeCode || message.what == kSubscriberArchiveTypeCode ||
       message.what == kDeckSubcueWhat || message.what == kReelixDeckDataTypeCode) &&
      message.CountFieldItems("_zlib") > 0) {
    // The argument is const and not held by a reference, so a pooled copy is made for
    // DecompressMessage to work from.
    MessageRef copy = ObtainMessageFromPool(message.what);
    if (!copy) return -1;
    *copy = message;
    plain = DecompressMessage(copy);
    if (!plain) return -1;
    source = plain.GetItem();
  }
  if (source->what == kSubscriberValueTableTypeCode || source->what == kSubscriberArchiveTypeCode) {
    if (AddFromNested(*source, destination, newEntries, playAt, acceptDatabaseObjects, contentFlag, depth) == 0) {
      return 0;
    }
  }
  if (source->what == kDeckSubcueWhat || source->what == kReelixDeckDataTypeCode) {
    if (destination.SetFromMessage(*source) == 0) {
      // The deck's content has just been replaced, so all entries now in it are reported as new
      // ones.
      if (newEntries != nullptr) {
        HashtableIterator<uint8_t, ReelixDeckEntryRef> it(destination.GetEntries(), kHashtableIteratorNoRegister);
        const uint8_t* id = nullptr;
        ReelixDeckEntryRef* entry = nullptr;
        while (it.GetNextKeyAndValue(id, entry) == 0) {
          if (newEntries->PutValue(*id, *entry) != 0) return -1;
        }
      }
      // True for bare deck data, false when the same content came as a deck subcue's data.
      contentFlag = source->what == kReelixDeckDataTypeCode;
      return 0;
    }
  }
  if (acceptDatabaseObjects) return AddDatabaseObjects(*source, destination, newEntries, playAt, contentFlag);
  return -1;
}

}  // namespace

String EntryFileNameFromPath(const QString& path) {
  static const QString kAudioFolder = QStringLiteral("tapxaudio/");
  QString name = path;
  const int audio = name.indexOf(kAudioFolder);
  if (audio >= 0) {
    name = name.mid(audio + kAudioFolder.size());
  } else {
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) name = name.mid(slash + 1);
  }
  const QByteArray local = QFile::encodeName(name);
  // The conversion through c_str() ends the name at the first zero byte.
  String out(std::string(local.constData(), size_t(local.size())).c_str());
  // Escaping has to come before the replacement of ";", or the "?" put in there would be escaped
  // too and lose its wildcard meaning. "a;b.wav" ends up as "a?b.wav".
  EscapePatternChars(out);
  (void)out.ReplaceOccurrences(";", "?");
  return out;
}

// URLs are looked at before the payload, in the same order as in InsertDeckEntriesFromMimeData. A
// URL list is accepted without a look at its paths, so the insertion can still refuse it.
bool CreateDeckDataFromMimeData(const QMimeData* mimeData, bool acceptDatabaseObjects, bool& contentFlag) {
  if (mimeData == nullptr) return false;
  if (mimeData->hasUrls() && !mimeData->urls().isEmpty()) {
    contentFlag = true;
    return true;
  }
  const DragPayload payload(true, mimeData);
  MessageRef message;
  int32_t modifiers = 0;
  if (payload.GetMessage(message, modifiers) != 0 || !message) return false;
  // The trial run fills a throwaway deck, so asking changes no real one; only the status and
  // contentFlag leave this method.
  ReelixDeckData scratch;
  return AddDeckEntriesFromMessage(*message, scratch, nullptr, 0, acceptDatabaseObjects, contentFlag) == 0;
}

int32_t InsertDeckEntriesFromMimeData(const QMimeData* mimeData, ReelixDeckData& destination,
                                      NewDeckEntryTable* newEntries, int32_t firstChannel, bool& filesAdded,
                                      int64_t playAt, bool acceptDatabaseObjects, bool& contentFlag) {
  if (mimeData == nullptr) return -1;
  if (mimeData->hasUrls() && !mimeData->urls().isEmpty()) {
    return InsertFiles(mimeData, destination, newEntries, firstChannel, filesAdded, contentFlag);
  }
  const DragPayload payload(true, mimeData);
  MessageRef message;
  int32_t modifiers = 0;
  if (payload.GetMessage(message, modifiers) != 0 || !message) return -1;
  if (AddDeckEntriesFromMessage(*message, destination, newEntries, playAt, acceptDatabaseObjects, contentFlag) != 0) {
    return -1;
  }
  // Tells the caller that the entries came from the payload and not from files; after a failure
  // the flag is left as it was.
  filesAdded = false;
  return 0;
}

int32_t AddDeckEntriesFromMessage(const Message& message, ReelixDeckData& destination, NewDeckEntryTable* newEntries,
                                  int64_t playAt, bool acceptDatabaseObjects, bool& contentFlag) {
  return AddFromMessage(message, destination, newEntries, playAt, acceptDatabaseObjects, contentFlag, 0);
}

}  // namespace msgkit
