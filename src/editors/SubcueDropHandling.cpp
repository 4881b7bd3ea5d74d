// SubcueDropHandling.cpp — recognising and parsing subcue drops, and the cue server commands that store them.
#include "editors/SubcueDropHandling.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvCue.h"
#include "db/OrvDBObject.h"
#include "db/SyncMapData.h"
#include "db/SysexSubcueData.h"
#include "editors/DeckEntriesFromDrops.h"
#include "editors/OrvSubcueEditor.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"

#include <QCoreApplication>
#include <QMimeData>

#include <algorithm>
#include <string>

namespace msgkit {

namespace {

// Compression levels handed to CompressMessage: decks get the higher one, the other kinds of
// subcue data the lower.
constexpr int32_t kDeckLevel = 9;
constexpr int32_t kDataLevel = 6;
// Stored unsigned, so -104 is held as 65432; GetDefaultPlaybackUnit casts it back to int16_t to
// build the address.
constexpr uint16_t kPlaybackUnitKind = uint16_t(-104);

String Utf8(const QString& text) { return String(text.toUtf8().constData()); }

String DecimalInt64(int64_t value) { return String(std::to_string(value).c_str()); }

/// The payload Message when its what-code is `code` or `kind`; `whole` for `code`.
bool PayloadOfKind(const QMimeData* mimeData, uint32_t code, uint32_t kind, bool& whole, MessageRef* out) {
  // When the answer is false, neither `whole` nor `out` has been written, so a caller can try one
  // kind after another with the same variables.
  const DragPayload payload(true, mimeData);
  MessageRef message;
  int32_t modifiers = 0;
  if (payload.GetMessage(message, modifiers) != 0 || !message) return false;
  if (message->what != code && message->what != kind) return false;
  whole = message->what == code;
  if (out != nullptr) *out = message;
  return true;
}

// Takes two sorts of payload. Mixer settings are loaded directly; from anything else the address
// and value pairs are gathered, and a payload without a single pair fails with -1.
int32_t ReadMixerSettings(const QMimeData* mimeData, MixerParameterSubcueData& data) {
  const DragPayload payload(true, mimeData);
  MessageRef message;
  int32_t modifiers = 0;
  if (payload.GetMessage(message, modifiers) != 0 || !message) return -1;
  if (message->what == kSubcueKindMixerSettings || message->what == kMixerParameterSubcueDataTypeCode) {
    return data.SetFromMessage(*message);
  }
  ControlPointValueTable table;
  // The table keeps one value per address, so an address that occurs in several nested archives
  // reaches the mixer data once.
  MergeMessageIntoValueTable(*message, table);
  if (table.GetNumItems() == 0) return -1;
  ListAddressSet addresses(table.GetNumItems());
  ListValueSet values(table.GetNumItems());
  HashtableIterator<ControlPointAddress, ControlPointValue> it(table, kHashtableIteratorNoRegister);
  const ControlPointAddress* address = nullptr;
  ControlPointValue* value = nullptr;
  while (it.GetNextKeyAndValue(address, value) == 0) {
    // Both lists grow in the same turn, which keeps the address and the value at one index
    // together. A failed append gives up the whole read, since lists of unequal length would lose
    // that pairing.
    if (addresses.GetAddresses().AppendItem(*address) != 0 || values.GetValues().AppendItem(*value) != 0) return -1;
  }
  return data.MergeValues(addresses, values, true, nullptr, nullptr);
}

void MergeInto(const Message& message, ControlPointValueTable& table, int32_t depth) {
  // Depth starts at 0, so exactly kMaxDropNesting levels are read and deeper Messages are ignored.
  // This bounds the recursion for a payload from outside.
  if (depth >= kMaxDropNesting) return;
  if (message.what == kSubscriberValueTableTypeCode) {
    const ControlPointAddressSetRef addresses = GetArchivedAddressSet(message, 0);
    const ControlPointValueSetRef values = GetArchivedValueSet(message, 0);
    AddressIteratorRef ai;
    ValueIteratorRef vi;
    if (addresses && values && addresses->GetIterator(ai) == 0 && ai && values->GetIterator(vi) == 0 && vi) {
      // The last value read is carried along for addresses that outnumber the values: addresses A,
      // B, C with values 1, 2 give A=1, B=2, C=2.
      ControlPointValue last;
      bool haveValue = false;
      // A block set may stand for billions of addresses: no table grows past the limit.
      uint32_t walked = 0;
      for (const ControlPointAddress* a = ai->GetNextAddress(); a != nullptr && walked++ < kMaxDropValues;
           a = ai->GetNextAddress()) {
        // The value is taken before the address is looked at, so that a skipped status address
        // still uses up its value and the following pairs do not shift.
        if (const ControlPointValue* v = vi->GetNextValue(); v != nullptr) {
          last = *v;
          haveValue = true;
        }
        // Only an empty value set gets here, as one value is enough to serve all later addresses.
        if (!haveValue) break;
        if (a->IsStatusAddress()) continue;
        // An unset value only records that the address exists; it must not wipe out a real value
        // merged earlier. A set value overwrites whatever the table holds.
        if (last.GetType() == kValueTypeUnset) {
          if (!table.ContainsKey(*a)) (void)table.PutValue(*a, last);
        } else {
          (void)table.PutValue(*a, last);
        }
      }
    }
  }
  // Nested Messages are searched whatever the what-code of this one, so an archive is found inside
  // wrappers of other types too.
  MessageFieldIterator names = message.IterateFieldNames(kMessageTypeCode);
  for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
    MessageRef nested;
    for (uint32_t i = 0; message.ReadMessage(*name, i, nested) == 0; ++i) {
      if (nested) MergeInto(*nested, table, depth + 1);
    }
  }
}

}  // namespace

bool IsMixerSettingsDragData(const QMimeData* mimeData, bool& wholeData) {
  int32_t kind = 0;
  int32_t payloadSize = 0;
  // The kind comes from the drag header and not from the payload Message, which is not unpacked
  // here. A payload no longer than its trailing zeros counts as empty.
  if (ParseDragMimeData(mimeData, &kind, nullptr, nullptr, nullptr, &payloadSize).isEmpty()) return false;
  if (payloadSize <= int32_t(kSV4DragDataTrailingZeros)) return false;
  wholeData = uint32_t(kind) == kSubscriberArchiveTypeCode || uint32_t(kind) == kMixerParameterSubcueDataTypeCode;
  return true;
}

bool IsExternalsDragData(const QMimeData* mimeData, bool& wholeData) {
  return PayloadOfKind(mimeData, kSysexSubcueDataTypeCode, kSubcueKindExternals, wholeData, nullptr);
}

bool IsSyncMapDragData(const QMimeData* mimeData, bool& wholeData) {
  return PayloadOfKind(mimeData, kSyncMapDataTypeCode, kSubcueKindSyncMap, wholeData, nullptr);
}

bool CanParseDroppedSubcueData(const QMimeData* mimeData, bool& wholeData) {
  // The order matters: the mixer test accepts nearly any payload and would claim the other kinds
  // if it came earlier. ParseDroppedSubcueData tries the kinds in the same order. True is no
  // promise that parsing succeeds, since a payload without mixer values passes here and fails
  // there.
  return CreateDeckDataFromMimeData(mimeData, false, wholeData) || IsSyncMapDragData(mimeData, wholeData) ||
         IsExternalsDragData(mimeData, wholeData) || IsMixerSettingsDragData(mimeData, wholeData);
}

// The outputs are fit for use only when 0 is returned; some may already have been written when a
// later step fails.
int32_t ParseDroppedSubcueData(const QMimeData* mimeData, QString& undoTitle, QString& nameSuffix, QString& name,
                               MessageRef& data, int16_t defaultUnit, bool& fromFiles, bool& wholeData) {
  nameSuffix.clear();
  name.clear();
  fromFiles = false;
  MessageRef plain = ObtainMessageFromPool(0);
  if (!plain) return -1;
  int32_t level = kDataLevel;
  // Takes the answer of the recognition test, so that in the deck branch `wholeData` is left to
  // the call that really inserts the entries.
  bool probe = false;
  MessageRef payload;
  // Dragged cues and subcues are the tables' own drops, not deck material here.
  if (CreateDeckDataFromMimeData(mimeData, false, probe)) {
    ReelixDeckData deck;
    if (InsertDeckEntriesFromMimeData(mimeData, deck, nullptr, -1, fromFiles, 0, false, wholeData) != 0) return -1;
    String units = deck.GetUnits().ToString(false, true);
    // A deck without units gets the range from `defaultUnit` to `defaultUnit`, and the text must
    // follow it: with 3, the suffix below becomes " (3,*)". The units have to be set before the
    // deck is saved.
    if (deck.GetUnits().GetNumRanges() == 0) {
      IndexRangeSet single;
      if (single.AppendRange(IndexRange(defaultUnit, defaultUnit)) != 0) return -1;
      deck.SetUnits(single);
      units = DecimalInt64(defaultUnit);
    }
    if (deck.SaveToMessage(*plain) != 0) return -1;
    // The what-code is set after saving, so that it holds the subcue type whatever the save leaves
    // there. AddSubcueToCue picks the type name and the follow-up command by it.
    plain->what = kSubcueKindReelixDeck;
    undoTitle = QCoreApplication::translate("ParseDroppedSubcueData", "Create Reelix Deck Subcue");
    nameSuffix = QStringLiteral(" (%1,*)").arg(QString::fromUtf8(units.Cstr()));
    name = QString::fromUtf8(deck.GetSuggestedName().Cstr());
    level = kDeckLevel;
  } else if (PayloadOfKind(mimeData, kSyncMapDataTypeCode, kSubcueKindSyncMap, wholeData, &payload)) {
    SyncMapData map;
    // Loading and saving again turns both accepted what-codes into the same plain form and rejects
    // a payload the data class cannot read.
    if (map.SetFromMessage(*payload) != 0 || map.SaveToMessage(*plain) != 0) return -1;
    plain->what = kSubcueKindSyncMap;
    undoTitle = QCoreApplication::translate("ParseDroppedSubcueData", "Create SyncMap Subcue");
    name = QStringLiteral("SyncMap Data");
  } else if (PayloadOfKind(mimeData, kSysexSubcueDataTypeCode, kSubcueKindExternals, wholeData, &payload)) {
    SysexSubcueData externals;
    if (externals.SetFromMessage(*payload) != 0 || externals.SaveToMessage(*plain) != 0) return -1;
    plain->what = kSubcueKindExternals;
    undoTitle = QCoreApplication::translate("ParseDroppedSubcueData", "Create Externals Subcue");
    name = QString::fromUtf8(externals.GetDescription().Cstr());
  } else if (IsMixerSettingsDragData(mimeData, wholeData)) {
    MixerParameterSubcueData mixer;
    // This branch is where a payload that only looked acceptable is turned down, because it yields
    // no mixer values.
    if (ReadMixerSettings(mimeData, mixer) != 0 || mixer.SaveToMessage(*plain) != 0) return -1;
    plain->what = kSubcueKindMixerSettings;
    undoTitle = QCoreApplication::translate("ParseDroppedSubcueData", "Create Mixer Settings Subcue");
    name = QString::fromUtf8(mixer.GetCombinedAddressText().Cstr());
  } else {
    return -1;
  }
  // A failed compression leaves `data` null, which is reported as -1.
  data = CompressMessage(plain, level, true);
  return data ? 0 : -1;
}

// Order is essential here: the cue is made first, AddSubcueToCue then refers to it as the last
// generated one, and the list entry comes last. Each step runs only if the one before succeeded.
int32_t UploadNewCueWithSubcue(IAutomationUpdateGateway& gateway, const QString& undoTitle, const QString& nameSuffix,
                               const QString& name, const MessageRef& data, int32_t cueListID, int32_t position,
                               bool fromFiles) {
  OrvCue cue;
  cue.SetName(Utf8(name));
  MessageRef cueMessage = ObtainMessageFromPool(0);
  if (!cueMessage || cue.SaveToMessage(*cueMessage) != 0) return -1;
  // The server is asked to find a name only when the drop gave none.
  if (name.isEmpty() &&
      cueMessage->AppendString("autoname", Utf8(QCoreApplication::translate("UploadNewCueWithSubcue", "Cue"))) != 0) {
    return -1;
  }
  // The array keeps the bytes alive that BeginBatch gets a pointer to.
  const QByteArray title = undoTitle.toUtf8();
  gateway.BeginBatch(title.constData());
  // The path ends without an ID, which asks for a new cue; its number is not known here.
  int32_t result = gateway.SetNodeData("default/cues/", cueMessage, 0, nullptr, nullptr);
  if (result == 0) result = AddSubcueToCue(gateway, undoTitle, nameSuffix, name, data, -1, fromFiles, false);
  if (result == 0 && cueListID >= 0) {
    MessageRef move = ObtainMessageFromPool(MakeTypeCode("CueM"));
    String path("default/cuelists/");
    (void)path.AppendString(DecimalInt64(cueListID));
    // Position 3 is sent as "I3". A negative position leaves the field out, and the entry is
    // appended.
    if (!move || (position >= 0 && move->AppendString("addbefore", String("I") + DecimalInt64(position)) != 0) ||
        move->AppendString("!SnKy", path) != 0) {
      result = -1;
    } else {
      result = gateway.SendMessageToServer(move, nullptr);
    }
  }
  (void)gateway.EndBatch();
  // Failures after BeginBatch are carried in `result` instead of returning early, so that the
  // batch is closed on every path.
  return result;
}

int32_t AddSubcueToCue(IAutomationUpdateGateway& gateway, const QString& undoTitle, const QString& nameSuffix,
                       const QString& name, const MessageRef& data, int32_t cueID, bool fromFiles, bool replace) {
  // Tested before the batch opens, as the what-code is read further down without another test.
  if (!data) return -1;
  // Cue 12 gives "default/cues/12". A negative ID gives the token for the last generated cue,
  // which is meaningful only after a cue was created in the same run of commands.
  String cuePath("default/cues/");
  (void)cuePath.AppendString(cueID >= 0 ? DecimalInt64(cueID) : MakeLastGeneratedIDToken("default/cues"));
  const QByteArray title = undoTitle.toUtf8();
  gateway.BeginBatch(title.constData());
  // Stays -1 when the command cannot be built, in which case it is not sent.
  int32_t result = -1;
  MessageRef create = ObtainMessageFromPool(MakeTypeCode("CueL"));
  // The type text is the type name plus the suffix from parsing, for example ending in " (3,*)".
  if (create && create->AppendMessage("capdata", data) == 0 &&
      create->AppendString("ststr", Utf8(GetSubcueEditorTypeName(data->what) + nameSuffix)) == 0 &&
      create->AppendString("autoname", Utf8(name)) == 0 && create->AppendString("!SnKy", cuePath) == 0 &&
      (!replace || create->AppendBool("replacesubbytype", false) == 0)) {
    result = gateway.SendMessageToServer(create, nullptr);
  }
  // The token stands for the subcue the create command makes, so the commands that use it must be
  // sent after that one.
  const String newSubcue = String("default/subcues/") + MakeLastGeneratedIDToken("default/subcues");
  if (data->what == kSubcueKindMixerSettings) {
    MessageRef update = ObtainMessageFromPool(MakeTypeCode("CueU"));
    if (update && update->AppendString("!SnKy", newSubcue) == 0 && update->AppendBool("uquiet", true) == 0 &&
        update->AppendBool("ublanks", true) == 0) {
      (void)gateway.SendMessageToServer(update, nullptr);
    }
  } else if (data->what == kSubcueKindReelixDeck && fromFiles) {
    MessageRef send = ObtainMessageFromPool(MakeTypeCode("Cuei"));
    if (send && send->AppendString("!SnKy", newSubcue + "/scd") == 0) (void)gateway.SendMessageToServer(send, nullptr);
  }
  (void)gateway.EndBatch();
  // The follow-up commands do not affect this status.
  return result;
}

int16_t GetDefaultPlaybackUnit(const IWildcardLookup* lookup, int16_t defaultUnit) {
  if (lookup == nullptr) return defaultUnit;
  const Ref<IndexRangeSet> units = lookup->GetSingleMapping(ControlPointAddress{int16_t(kPlaybackUnitKind)});
  if (!units || units->GetNumRanges() == 0) return defaultUnit;
  // Only range starts are compared: for 1-4 and 7-9 the result is 7, not 9. The first range can be
  // read because an empty set has returned already.
  int16_t largest = units->GetRanges()[0].GetFirst();
  for (uint32_t i = 1; i < units->GetNumRanges(); ++i) largest = std::max(largest, units->GetRanges()[i].GetFirst());
  return largest;
}

void MergeMessageIntoValueTable(const Message& message, ControlPointValueTable& table) {
  // The table is not cleared, so several Messages can be merged into it one after the other.
  MergeInto(message, table, 0);
}

}  // namespace msgkit
