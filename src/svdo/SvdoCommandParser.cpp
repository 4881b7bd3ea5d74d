// SvdoCommandParser.cpp — turns svdo's command line into the Message to deliver and the daemon that takes it.
#include "svdo/SvdoCommandParser.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "db/AutoSelectState.h"
#include "db/OrvChannelSet.h"
#include "db/OrvCue.h"
#include "db/OrvCueList.h"
#include "db/OrvKeyMapping.h"
#include "db/OrvLogEntry.h"
#include "db/OrvPanoscape.h"
#include "db/OrvParameterSet.h"
#include "db/OrvSubcueHeader.h"
#include "db/OrvSubcueTypeHeader.h"
#include "db/OrvTrajectory.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "svdo/SvdoCommandCodes.h"
#include "util/DisplayNormalizerForCategory.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace msgkit {

namespace {

constexpr uint16_t kPortsPerInstance = 100;
constexpr int32_t kTopDelta = -8000;
constexpr int32_t kBottomDelta = 8000;
constexpr const char* kPathsField = "!SnKy";

struct MoveCommand {
  const char* word;
  int32_t delta;
};
constexpr MoveCommand kMoveCommands[] = {{"prev", -1}, {"next", 1}, {"top", kTopDelta}, {"bottom", kBottomDelta}};

struct DatabaseCommand {
  const char* word;
  uint32_t what;
};
constexpr DatabaseCommand kDatabaseCommands[] = {
    {"recall", kSvdoRecallCode},       {"update", kSvdoUpdateCode},     {"delete", kSvdoDeleteCode},
    {"duplicate", kSvdoDuplicateCode}, {"shareify", kSvdoShareifyCode}, {"uniquify", kSvdoUniquifyCode},
};

struct KindFolder {
  const char* kind;
  const char* folder;
};
constexpr KindFolder kKindFolders[] = {
    {"cue", "cues"},           {"subcue", "subcues"},         {"cuelist", "cuelists"},  {"panoscape", "maps"},
    {"trajectory", "traj"},    {"parameterset", "psets"},     {"channelset", "csets"},  {"subcuetype", "stypes"},
    {"keymapping", "kmaps"},   {"supportfile", "sfiles"},
};

// The whole word as a decimal int32 (optional sign); false for anything else.
bool ReadWholeInt32(const char* text, int32_t& value) {
  errno = 0;
  char* end = nullptr;
  const long parsed = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = int32_t(parsed);
  return true;
}

// The one-based player word as the zero-based "clplayerid" (never below 0). A word that
// is not a whole number is refused (logged, `*refused` set when given): it names no player.
int32_t AddPlayerId(Message& payload, int32_t argc, const char* const* argv, int32_t index, bool* refused = nullptr) {
  if (index >= argc) return 0;
  int32_t player = 0;
  if (!ReadWholeInt32(argv[index], player)) {
    WriteLogLine(kLogError, "Error, cue list player [%s] is not a whole number; nothing sent\n", argv[index]);
    if (refused != nullptr) *refused = true;
    return -1;
  }
  return payload.AppendInt32("clplayerid", player > 1 ? player - 1 : 0);
}

// "address" or "address:N"; 0 for an address that does not resolve (`*outUnknown` set,
// logged here) or an instance that is not a number up to the limit.
uint32_t ResolveHost(const char* word, uint32_t* outInstance, bool* outUnknown) {
  *outInstance = 0;
  *outUnknown = false;
  String host(word);
  const int32_t colon = host.IndexOfChar(':');
  if (colon >= 0) {
    // After the colon comes the instance number, not a port: say so before the usage text.
    const char* number = word + colon + 1;
    const bool digits = *number >= '0' && *number <= '9' && strspn(number, "0123456789") == strlen(number);
    const uint64_t instance = digits && strlen(number) <= 9 ? ParseUnsignedDecimal64(number) : kSvdoMaxInstance + 1;
    if (instance > kSvdoMaxInstance) {
      WriteLogLine(kLogError, "Error, [%s] after the colon in [%s] is not an instance number 0 to %u\n", number, word,
                   unsigned(kSvdoMaxInstance));
      return 0;
    }
    *outInstance = uint32_t(instance);
    host = host.GetRange(0, uint32_t(colon));
  }
  uint32_t ip = LooksLikeDottedIPAddress(host.Cstr()) ? ParseDottedIPAddress(host.Cstr()) : 0;
  if (ip == 0 || ip == 0xFFFFFFFFu) ip = ResolveHostName(host.Cstr());
  if (ip == 0) {
    WriteLogLine(kLogError, "Couldn't resolve server host [%s]; nothing sent\n", host.Cstr());
    *outUnknown = true;
  }
  return ip;
}

// Whether `text` is an id list as typed: "none", "*", or ids and ranges of ids in decimal
// digits ("3", "3,5-6"), each at most the largest object id. The range reader takes
// anything ("1x" as 1, "abc" as the new-object id, 16383 and up past the ids the server
// gives), which would name another object than meant.
bool IsIdListText(const char* text) {
  if (strcmp(text, "*") == 0 || strcasecmp(text, "none") == 0) return true;
  const char* p = text;
  for (;;) {
    for (int32_t end = 0; end < 2; ++end) {
      while (*p == ' ') ++p;
      if (*p < '0' || *p > '9') return false;
      int32_t id = 0;
      for (; *p >= '0' && *p <= '9'; ++p) {
        id = id * 10 + (*p - '0');
        if (id > kSvdoMaxObjectId) return false;
      }
      while (*p == ' ') ++p;
      if (end == 1 || *p != '-') break;
      ++p;
    }
    if (*p == '\0') return true;
    if (*p++ != ',') return false;
  }
}

// Expands an id list ("3,5-6", "none") into `out`; -1 for an empty list or one too long.
// A word that is no id list is refused (logged, `*refused` set).
int32_t ParseIdList(const char* text, Queue<int16_t>& out, bool* refused) {
  if (!IsIdListText(text)) {
    WriteLogLine(kLogError, "Error, [%s] is not an id list such as 3 or 3,5-6 (ids 0 to %d); nothing sent\n", text,
                 int(kSvdoMaxObjectId));
    *refused = true;
    return -1;
  }
  IndexRangeSet ranges;
  if (ranges.SetFromString(String(text), false) != 0) return -1;
  const Queue<IndexRange>& list = ranges.GetRanges();
  uint64_t count = 0;
  for (uint32_t r = 0; r < list.GetNumItems(); ++r) count += uint64_t(list[r].GetLast() - list[r].GetFirst() + 1);
  if (count > kSvdoMaxIds) {
    WriteLogLine(kLogError, "Error, [%s] names %llu ids, more than the %u one command may name; nothing sent\n", text,
                 static_cast<unsigned long long>(count), unsigned(kSvdoMaxIds));
    *refused = true;
    return -1;
  }
  for (uint32_t r = 0; r < list.GetNumItems(); ++r) {
    for (int32_t id = list[r].GetFirst(); id <= list[r].GetLast(); ++id) {
      if (out.AppendItem(int16_t(id)) != 0) return -1;
    }
  }
  return out.GetNumItems() > 0 ? 0 : -1;
}

// The address set of `text` with its name components first; -1 when it does not parse.
int32_t ParseAddressSet(const String& text, IndexedBlockAddressSet& out) {
  IndexedBlockAddressSet parsed;
  if (parsed.SetFromString(text, true) != 0) return -1;
  return parsed.GetNamesFirst(out);
}

int32_t AppendSavedSet(Message& payload, const char* name, const IControlPointAddressSet& set) {
  MessageRef archive = ObtainMessageFromPool(0);
  if (!archive || set.SaveToMessage(*archive) != 0) return -1;
  return payload.AppendMessage(name, archive);
}

// Splits the words from argv[3] on at the first "=", each side trimmed.
int32_t SplitAssignment(int32_t argc, const char* const* argv, String& left, String& right) {
  String joined;
  for (int32_t i = 3; i < argc; ++i) {
    if (joined.AppendChars(argv[i]) != 0 || joined.AppendChar(' ') != 0) return -1;
  }
  const int32_t equals = joined.IndexOfChar('=');
  if (equals < 0) return -1;
  left = joined.GetRange(0, uint32_t(equals)).TrimmedCopy();
  right = joined.Substring(uint32_t(equals) + 1).TrimmedCopy();
  return 0;
}

enum class ValueReading : uint8_t { kRead = 0, kUnreadable = 1, kOutOfRange = 2 };

bool NumbersEqual(const ControlPointValue& a, const ControlPointValue& b) {
  if (a.GetType() != b.GetType()) return false;
  if (a.GetType() == kValueTypeFloat) return a.GetFloat() == b.GetFloat();
  return a.GetType() == kValueTypeInt32 && a.GetInt32() == b.GetInt32();
}

double NumberOf(const ControlPointValue& v) {
  return v.GetType() == kValueTypeFloat ? double(v.GetFloat()) : double(v.GetInt32());
}

// Whether `normalizer` really read `text` as `value`. The normalizers read typed text as
// atof does and clamp to their range, so "loud" would become 0 and 1e9 the range's end:
// a number must lead the text (else the text must be one of the normalizer's own display
// texts), be finite, and not lie past the range the normalizer clamps to.
ValueReading ReadValueText(const IControlPointValueNormalizer& normalizer, const String& text,
                           const ControlPointValue& value) {
  const uint8_t type = value.GetType();
  if (type == kValueTypeUnset) return ValueReading::kUnreadable;
  if (type != kValueTypeFloat && type != kValueTypeInt32) return ValueReading::kRead;
  if (normalizer.Normalize(value).ToString().EqualsIgnoreCase(text)) return ValueReading::kRead;
  const char* start = text.Cstr();
  const char* numberStart = start;
  while (*numberStart == ' ' || *numberStart == '+') ++numberStart;
  char* numberEnd = nullptr;
  const double typed = strtod(numberStart, &numberEnd);
  if (numberEnd == numberStart) return ValueReading::kUnreadable;
  if (!std::isfinite(typed)) return ValueReading::kOutOfRange;
  // An end of the range, typed as a number of another size: clamped when a number a
  // little nearer zero reads as the same end.
  const double result = NumberOf(value);
  if (std::fabs(result) == std::fabs(typed)) return ValueReading::kRead;
  bool atEnd = false;
  for (const char* far : {"+1e30", "-1e30", "1e30"}) {
    atEnd = atEnd || NumbersEqual(normalizer.Denormalize(ControlPointValue(far)), value);
  }
  if (!atEnd) return ValueReading::kRead;
  char number[64];
  snprintf(number, sizeof(number), "%.17g", typed * 0.9999);
  String nearer(start, uint32_t(numberStart - start));
  if (nearer.AppendChars(number) != 0 || nearer.AppendChars(numberEnd) != 0) {
    return ValueReading::kUnreadable;  // out of memory, logged by String
  }
  return NumbersEqual(normalizer.Denormalize(ControlPointValue(nearer)), value) ? ValueReading::kOutOfRange
                                                                               : ValueReading::kRead;
}

int32_t ParseSet(int32_t argc, const char* const* argv, Message& payload, bool* refused) {
  String addressText;
  String valueText;
  IndexedBlockAddressSet addresses;
  if (SplitAssignment(argc, argv, addressText, valueText) != 0 || ParseAddressSet(addressText, addresses) != 0) {
    return -1;
  }
  if (addresses.GetNumComponents() == 0) {
    WriteLogLine(kLogError, "Specified address set was empty!\n");
    return -1;
  }
  int32_t category = -1;
  (void)ClassifyControlPointAddress(addresses.GetFirstAddress(), &category);
  const ControlPointValueNormalizerRef normalizer = GetDisplayNormalizerForCategory(category, 0, false);
  if (!normalizer) {
    // The words as typed as well: the reading alone ("B 1" for "bogus 1") hides the word at fault.
    WriteLogLine(kLogError, "Error, couldn't determine value-type for [%s] (typed as [%s]); nothing sent\n",
                 addresses.ToString(true, true).Cstr(), addressText.Cstr());
    *refused = true;
    return -1;
  }
  const ControlPointValue value = normalizer->Denormalize(ControlPointValue(valueText));
  const ValueReading reading = ReadValueText(*normalizer, valueText, value);
  if (reading != ValueReading::kRead) {
    const String& where = addressText;  // as typed
    if (reading == ValueReading::kOutOfRange) {
      WriteLogLine(kLogError, "Error, value [%s] is out of range for [%s] (it would be set to %s); nothing sent\n",
                   valueText.Cstr(), where.Cstr(), normalizer->Normalize(value).ToString().Cstr());
    } else {
      WriteLogLine(kLogError, "Error, couldn't read value [%s] for [%s]; nothing sent\n", valueText.Cstr(),
                   where.Cstr());
    }
    *refused = true;
    return -1;
  }
  const ListValueSet values(value);
  payload.what = kSvdoSetValuesCode;
  if (AppendSavedSet(payload, "a", addresses) != 0) return -1;
  MessageRef archive = ObtainMessageFromPool(0);
  if (!archive || values.SaveToMessage(*archive) != 0) return -1;
  return payload.AppendMessage("v", archive);
}

int32_t ParseCopySet(int32_t argc, const char* const* argv, Message& payload) {
  String destinationText;
  String sourceText;
  IndexedBlockAddressSet destination;
  IndexedBlockAddressSet source;
  if (SplitAssignment(argc, argv, destinationText, sourceText) != 0 ||
      ParseAddressSet(destinationText, destination) != 0 || ParseAddressSet(sourceText, source) != 0) {
    return -1;
  }
  if (destination.GetNumComponents() == 0) {
    WriteLogLine(kLogError, "Destination address set was empty!\n");
    return -1;
  }
  if (source.GetNumComponents() == 0) {
    WriteLogLine(kLogError, "Source address set was empty!\n");
    return -1;
  }
  payload.what = kSvdoCopyValuesCode;
  return (AppendSavedSet(payload, "a", source) == 0 && AppendSavedSet(payload, "a", destination) == 0) ? 0 : -1;
}

String Argument(const Message& args, const char* name) {
  String value;
  (void)args.ReadString(name, value);  // absent: empty
  return value;
}

// "1.2.3.4": each of up to four decimal parts into the next byte from the top.
int32_t ParseSourceAddress(const String& text) {
  uint32_t address = 0;
  const char* p = text.Cstr();
  for (int32_t shift = 24; shift >= 0 && *p != '\0'; shift -= 8) {
    address |= (uint32_t(strtoul(p, nullptr, 10)) & 0xFF) << shift;
    const char* dot = strchr(p, '.');
    if (dot == nullptr) break;
    p = dot + 1;
  }
  return int32_t(address);
}

uint8_t ParseLogLevel(const String& text) {
  String level = text.LowerCaseCopy().TrimmedCopy();
  if (level == "error") level = "errors";
  if (level == "warn" || level == "warning") level = "warnings";
  const int32_t parsed = ParseLogLevelKeyword(level.Cstr());
  return parsed < 0 ? 255 : uint8_t(parsed);
}

int32_t SaveObject(OrvDBObject& object, const Message& args, MessageRef& out) {
  if (args.HasField("name")) object.SetName(Argument(args, "name"));
  if (args.HasField("comment")) object.SetComment(Argument(args, "comment"));
  out = ObtainMessageFromPool(0);
  return (out && object.SaveToMessage(*out) == 0) ? 0 : -1;
}

// The argument `name`, an object id, into `out`; one that is not a whole number is
// refused (logged, `*refused` set): read as 0 it would name subcue or type 0. So is one
// outside the ids the server gives (0 to 16382; -1 asks for a new one).
int32_t AppendWholeNumberArgument(const Message& args, const char* name, const char* field, Message& payload,
                                  bool* refused) {
  if (!args.HasField(name)) return 0;
  const String text = Argument(args, name);
  int32_t value = 0;
  if (!ReadWholeInt32(text.Cstr(), value)) {
    WriteLogLine(kLogError, "Error, %s=%s is not a whole number; nothing sent\n", name, text.Cstr());
    *refused = true;
    return -1;
  }
  if (value < -1 || value > kSvdoMaxObjectId) {
    WriteLogLine(kLogError, "Error, %s=%s is not an id (0 to %d, or -1 for a new one); nothing sent\n", name,
                 text.Cstr(), int(kSvdoMaxObjectId));
    *refused = true;
    return -1;
  }
  return payload.AppendInt32(field, value);
}

// The typed subcue request: fields straight into the payload.
int32_t BuildTypedSubcueRequest(const Message& args, Message& payload, bool* refused) {
  payload.what = kSvdoCreateSubcueCode;
  if (!args.HasField("noupdate") && payload.AppendBool("updatesubcue", true) != 0) return -1;
  if (args.HasField("type") && payload.AppendString("ststr", Argument(args, "type")) != 0) return -1;
  if (AppendWholeNumberArgument(args, "typeid", "subcuetypeid", payload, refused) != 0) return -1;
  if (args.HasField("selects")) {
    // The selections travel as the address set of their "Select" points, archived in "a".
    AutoSelectState selections;
    selections.SetFromString(Argument(args, "selects"));
    const Ref<MultiAddressSet> set = CreateMultiAddressSetFromTable(selections.GetSelectionTable());
    const MessageRef archive = set ? CreateAddressValueMessage(0, set.GetItem(), nullptr) : MessageRef();
    if (!archive || archive->CopyFieldTo("a", payload) != 0) return -1;
  }
  return AppendWholeNumberArgument(args, "id", "subcueid", payload, refused);
}

// Builds the object of a create command; the payload's what is set. `*object` stays
// empty for the typed subcue request. -1 for an unknown kind or a failure.
int32_t BuildCreatedObject(const String& kind, const Message& args, Message& payload, MessageRef* object,
                           bool* refused) {
  payload.what = kSvdoCreateCode;
  if (kind == "cue") {
    OrvCue cue;
    if (args.HasField("overlap")) cue.SetFlags(cue.GetFlags() | OrvCue::kFlagOverlap);
    return SaveObject(cue, args, *object);
  }
  if (kind == "subcue") {
    if (args.HasField("typeid") || args.HasField("type")) return BuildTypedSubcueRequest(args, payload, refused);
    OrvSubcueHeader header;
    return SaveObject(header, args, *object);
  }
  if (kind == "cuelist") {
    OrvCueList list;
    return SaveObject(list, args, *object);
  }
  if (kind == "panoscape") {
    OrvPanoscape map;
    return SaveObject(map, args, *object);
  }
  if (kind == "trajectory") {
    OrvTrajectory trajectory;
    return SaveObject(trajectory, args, *object);
  }
  if (kind == "parameterset") {
    OrvParameterSet set;
    return SaveObject(set, args, *object);
  }
  if (kind == "channelset") {
    OrvChannelSet set;
    if (args.HasField("defaultindices") &&
        set.GetDefaultIndices().SetFromString(Argument(args, "defaultindices"), true) != 0) {
      return -1;
    }
    if (args.HasField("allowedindices") &&
        set.GetAllowedIndices().SetFromString(Argument(args, "allowedindices"), true) != 0) {
      return -1;
    }
    ControlPointAddress category;
    if (args.HasField("cat") && category.SetFromString(Argument(args, "cat"), true) == 0) set.SetIndexType(category);
    return SaveObject(set, args, *object);
  }
  if (kind == "subcuetype") {
    OrvSubcueTypeHeader type;
    if (args.HasField("cat")) type.SetCategory(Argument(args, "cat"));
    if (args.HasField("weight")) type.SetDisplayOrder(strtof(Argument(args, "weight").Cstr(), nullptr));
    return SaveObject(type, args, *object);
  }
  if (kind == "keymapping") {
    OrvKeyMapping mapping;
    return SaveObject(mapping, args, *object);
  }
  if (kind == "logentry") {
    payload.what = kSvdoAppendLogCode;
    OrvLogEntry entry;
    entry.SetSeverity(args.HasField("level") ? ParseLogLevel(Argument(args, "level")) : OrvLogEntry::kDefaultSeverity);
    if (args.HasField("source")) entry.SetSource(ParseSourceAddress(Argument(args, "source")));
    if (args.HasField("text")) entry.SetName(Argument(args, "text"));
    return SaveObject(entry, args, *object);
  }
  return -1;  // "supportfile" and unknown kinds cannot be created here
}

// The words of a create that stand alone (no "="): only the flags its kind reads. Any
// other ("create cue abc", a name typed without "name=") would be dropped, and the
// object made without what was meant. -1 (logged, `*refused` set) for the first such word.
int32_t RefuseUnknownFlags(const String& kind, int32_t argc, const char* const* argv, int32_t first, bool* refused) {
  const char* flag = kind == "cue" ? "overlap" : kind == "subcue" ? "noupdate" : nullptr;
  for (int32_t i = first; i < argc; ++i) {
    if (strchr(argv[i], '=') != nullptr || (flag != nullptr && strcmp(argv[i], flag) == 0)) continue;
    if (flag != nullptr) {
      WriteLogLine(kLogError,
                   "Error, [%s] is neither an id (0 to %d, or -1 for a new %s) nor an argument of create %s (key=value, "
                   "or %s); nothing sent\n",
                   argv[i], int(kSvdoMaxObjectId), kind.Cstr(), kind.Cstr(), flag);
    } else {
      WriteLogLine(kLogError,
                   "Error, [%s] is neither an id (0 to %d, or -1 for a new %s) nor an argument of create %s (key=value); "
                   "nothing sent\n",
                   argv[i], int(kSvdoMaxObjectId), kind.Cstr(), kind.Cstr());
    }
    *refused = true;
    return -1;
  }
  return 0;
}

int32_t ParseDatabaseCommand(const String& command, int32_t argc, const char* const* argv, Message& payload,
                             bool* refused) {
  const String kind = String(argv[3]).LowerCaseCopy();
  Queue<int16_t> ids;
  MessageRef object;
  if (command == "create") {
    int32_t firstArgument = 4;
    if (argc > 4 && strcmp(argv[4], "-1") == 0) {
      // The new-object id as the usage writes it.
      if (ids.AppendItem(-1) != 0) return -1;
      firstArgument = 5;
    } else if (argc > 4 && ((argv[4][0] >= '0' && argv[4][0] <= '9') || argv[4][0] == '-' || argv[4][0] == '+')) {
      if (ParseIdList(argv[4], ids, refused) != 0) return -1;
      firstArgument = 5;
    } else if (ids.AppendItem(-1) != 0) {
      return -1;
    }
    if (RefuseUnknownFlags(kind, argc, argv, firstArgument, refused) != 0) return -1;
    MessageRef args = ObtainMessageFromPool(0);
    if (!args || ParseArgumentsIntoMessage(argc - firstArgument, argv + firstArgument, *args) != 0) return -1;
    if (BuildCreatedObject(kind, *args, payload, &object, refused) != 0) return -1;
    if (payload.what == kSvdoCreateSubcueCode) return 0;
    // The usage shows the id as "(id=-1)": written so, it names the id, which no object
    // kind takes as a key (only a typed subcue, handled above). Ignored, the object would
    // be made at a free id and the command reported done.
    if (args->HasField("id")) {
      const String text = Argument(*args, "id");
      if (firstArgument == 5) {
        WriteLogLine(kLogError, "Error, create %s names its id twice ([%s] and id=%s); nothing sent\n", kind.Cstr(),
                     argv[4], text.Cstr());
        *refused = true;
        return -1;
      }
      ids.RemoveAllItems();
      if (text != "-1" && ParseIdList(text.Cstr(), ids, refused) != 0) return -1;
      if (text == "-1" && ids.AppendItem(-1) != 0) return -1;
    }
  } else {
    bool known = false;
    for (const DatabaseCommand& row : kDatabaseCommands) {
      if (command == row.word) {
        payload.what = row.what;
        known = true;
      }
    }
    if (!known || ParseIdList(argv[4], ids, refused) != 0) return -1;
    if (command == "recall" && AddPlayerId(payload, argc, argv, 5) != 0) return -1;
    if (command == "update") {
      for (int32_t i = 4; i < argc; ++i) {
        if (strcmp(argv[i], "overwritesubcues") == 0) {
          if (payload.OverwriteBool(true, "updatesubcue", 0, true) != 0) return -1;
          break;
        }
      }
    }
  }
  for (uint32_t i = 0; i < ids.GetNumItems(); ++i) {
    const String path = MakeDatabaseObjectPath(kind, ids[i]);
    if (path.Length() == 0) return -1;
    const int32_t added = (object && payload.what != kSvdoAppendLogCode) ? payload.AppendMessage(path, object)
                                                                    : payload.AppendString(kPathsField, path);
    if (added != 0) return -1;
    if (payload.what == kSvdoAppendLogCode && (!object || payload.AppendMessage("append", object) != 0)) return -1;
  }
  return 0;
}

}  // namespace

String MakeDatabaseObjectPath(const String& kindWord, int32_t id) {
  char path[128];
  if (kindWord == "logentry") {
    if (id < 0) return String("log");
    snprintf(path, sizeof(path), "log/I%li", long(id));
    return String(path);
  }
  for (const KindFolder& row : kKindFolders) {
    if (kindWord != row.kind) continue;
    if (id < 0) {
      snprintf(path, sizeof(path), "default/%s/", row.folder);
    } else {
      snprintf(path, sizeof(path), "default/%s/%li", row.folder, long(id));
    }
    return String(path);
  }
  return String();
}

String DescribeDatabaseObjectPath(const String& path) {
  if (path.StartsWith("log/I")) return String("log entry ") + path.Substring(5);
  for (const KindFolder& row : kKindFolders) {
    const String folder = String("default/") + row.folder + "/";
    if (path == folder) return String(row.kind);
    if (path.StartsWith(folder)) return String(row.kind) + " " + path.Substring(folder.Length());
  }
  return path;
}

MessageRef ParseSvdoCommand(int32_t argc, const char* const* argv, bool* outRefused) {
  bool refusedHere = false;
  bool* refused = outRefused != nullptr ? outRefused : &refusedHere;
  *refused = false;
  if (argc < 3) return MessageRef();
  uint32_t instance = 0;
  const uint32_t ip = ResolveHost(argv[1], &instance, refused);
  if (ip == 0) return MessageRef();
  uint16_t port = kSvdoMixerPort;
  MessageRef payload = ObtainMessageFromPool(0);
  if (!payload) return MessageRef();

  const String command = String(argv[2]).LowerCaseCopy();
  int32_t result = -1;
  if (command == "go" || command == "stop") {
    payload->what = command == "go" ? kSvdoGoCode : kSvdoStopCode;
    result = AddPlayerId(*payload, argc, argv, 3, refused);
  } else if (command == "moveby") {
    int32_t delta = 0;
    if (argc >= 4 && !ReadWholeInt32(argv[3], delta)) {
      WriteLogLine(kLogError, "Error, moveby count [%s] is not a whole number; nothing sent\n", argv[3]);
      *refused = true;
    } else if (argc >= 4) {
      payload->what = kSvdoMoveCode;
      result = (payload->AppendInt32("delta", delta) == 0) ? AddPlayerId(*payload, argc, argv, 4, refused) : -1;
    }
  } else if (command == "set") {
    result = ParseSet(argc, argv, *payload, refused);
  } else if (command == "copyset") {
    result = ParseCopySet(argc, argv, *payload);
  } else {
    for (const MoveCommand& row : kMoveCommands) {
      if (command != row.word) continue;
      payload->what = kSvdoMoveCode;
      result = (payload->AppendInt32("delta", row.delta) == 0) ? AddPlayerId(*payload, argc, argv, 3, refused) : -1;
    }
    if (result != 0 && (argc >= 5 || (argc >= 4 && command == "create"))) {
      port = kSvdoCueServerPort;
      result = ParseDatabaseCommand(command, argc, argv, *payload, refused);
    }
  }
  if (result != 0) return MessageRef();

  MessageRef commandMessage = ObtainMessageFromPool(0);
  if (!commandMessage || commandMessage->AppendInt32("ip", int32_t(ip)) != 0 ||
      commandMessage->AppendInt16("port", int16_t(port + kPortsPerInstance * instance)) != 0 ||
      commandMessage->AppendMessage("payload", payload) != 0) {
    return MessageRef();
  }
  return commandMessage;
}

}  // namespace msgkit
