// TKTransporterModuleLogic.cpp — the transport module's controls, the frame's type-2 and type-48 data, and the choice of the followed player.
#include "tkd/TKTransporterModuleLogic.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "db/OrvLogEntry.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/SysexValueHelpers.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "tkd/TKModuleSession.h"
#include "tkd/TKPageGroup.h"
#include "tkd/TKTransporterControls.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/RangeLimitedValueNormalizer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace msgkit {

namespace {

// Turns frame data, key events and gateway updates into the state of the transport module's
// controls. The page and a configured offset choose a player; subscribing to that player brings
// its cue list, and following that list brings its entries. A display text is then found by going
// from a position through the list's entry order to an entry, and from the entry to a cue. Updates
// mostly just change the stored tables and set dirty_, and the end of an update batch redraws
// once. Controls are created before any subscription, and subscriptions are dropped with the old
// player or list number before it is replaced.
constexpr uint32_t kTransportRecordBytes = 24;
// One type byte and two addresses of 16 bytes, read at offsets 1 and 17.
constexpr uint32_t kTransportFaderBytes = 33;
// The 33 bytes of the plain record, a range flag at 33 and two five-byte limits at 34 and 39.
constexpr uint32_t kTransportRangedFaderBytes = 44;
constexpr uint32_t kTransportSettingsBytes = 48;
constexpr uint8_t kTransportLastRecall = 124;
constexpr uint8_t kTransportSettings = 125;
constexpr uint8_t kTransportRangedFader = 126;
constexpr uint8_t kTransportFader = 127;
// The largest number two 7-bit bytes can carry: 0x7F | 0x7F << 7.
constexpr uint16_t kTransportNoCue = 0x3FFF;
constexpr uint32_t kRecallNameChars = 18;
constexpr uint32_t kTransportLabelChars = 6;

constexpr uint8_t kGoLineSet = 1;
constexpr uint8_t kGoIdleLED = 204;
// A relative move, far enough back to pass the start of a cue list.
constexpr int32_t kMoveToTop = -1000000;
constexpr const char* kCuesPattern = "default/cues/*";
constexpr const char* kCueListsPattern = "default/cuelists/*";
constexpr const char* kCueListPrefix = "default/cuelists/";
constexpr const char* kLogPattern = "log/*";

const ControlPointAddress kDefaultFaderAddress(component::kSystem, component::kTrim);
const ControlPointAddress kDefaultLabelAddress(component::kSystem, component::kMute);

// Reads up to r[47], so the caller must have checked that 48 bytes are there.
void ReadTransportSettings(const uint8_t* r, TransportConfiguration& out) {
  out.settingsUsed = true;
  out.playerOffset = r[1];
  out.pageGroup = r[2];
  out.stopAll = r[3] != 0;
  ControlPointAddress label;
  ReadControlPointAddress(label, r + 4);
  // A zero first component means no label address: the default set by ParseTransportData stays,
  // and the label's colours, flag and text are skipped.
  out.labelAddressZero = label.GetComponent(0) == 0;
  if (!out.labelAddressZero) {
    out.labelAddress = label;
    ReadControlPointAddress(out.secondLabelAddress, r + 20);
    // Each colour comes as two nibbles, low one first: r[36] = 5 and r[37] = 10 give 0xA5.
    out.labelColourA = static_cast<uint8_t>((r[37] << 4) | (r[36] & 0x0F));
    out.labelColourB = static_cast<uint8_t>((r[39] << 4) | (r[38] & 0x0F));
    out.labelFlag = r[40] != 0;
    out.labelText = String(reinterpret_cast<const char*>(r + 41), kTransportLabelChars);
  }
  out.showEntryNumbers = r[47] != 0;
}

// The non-empty parts between '/' characters.
std::vector<std::string_view> PathSegments(const String& path) {
  // The views point into the characters of `path`, so they are valid only as long as it is.
  std::vector<std::string_view> out;
  const std::string_view text(path.Cstr(), path.Length());
  size_t at = 0;
  while (at < text.size()) {
    // Without a further '/' find returns npos, and the minimum ends the last part at the end of
    // the text.
    const size_t end = std::min(text.find('/', at), text.size());
    // Leading and doubled separators add nothing: "/a//b" gives "a" and "b".
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// A number read as atol reads it: leading blanks, a sign, then digits; 0 without digits
// (or when it does not fit).
int32_t LeadingNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  // from_chars takes a minus sign but no plus sign, so the plus is skipped here.
  if (at < text.size() && text[at] == '+') ++at;
  int32_t value = 0;
  const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
  // Characters after the digits do not matter: "12abc" gives 12.
  return result.ec == std::errc() ? value : 0;
}

bool BeginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

int32_t Int32Or(const ControlPointValue& value, int32_t otherwise) {
  return value.GetType() == kValueTypeInt32 ? value.GetInt32() : otherwise;
}

// Takes the key and object read from `data` into `table` in place of the old one; with
// no data (a removed node), or data that does not read, the key has no object.
template <class T>
void StoreObject(std::map<int32_t, std::unique_ptr<T>>& table, int32_t key, const MessageRef& data,
                 const char* kind) {
  // Erasing comes first, so a failure below leaves no outdated object behind. Pointers to the old
  // object are invalid from here on.
  table.erase(key);
  if (!data) return;
  std::unique_ptr<T> object(NewObject<T>());
  if (!object) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  if (object->SetFromMessage(*data) != 0) {
    WriteLogLine(kLogError, "Couldn't instantiate %s %li!\n", kind, long{key});
    return;
  }
  table[key] = std::move(object);
}

}  // namespace

int32_t CueListIdFromPath(const String& path) {
  const std::string_view text(path.Cstr(), path.Length());
  const std::string_view prefix(kCueListPrefix);
  if (!BeginsWith(text, prefix)) return -1;
  // "default/cuelists/12/I3" gives 12, since reading stops at the next '/'.
  return LeadingNumber(text.substr(prefix.size()));
}

// Packs two nibbles, `a` low and `b` high: 3 and 12 give 0xC3. A value of 16 or more counts as
// unset and takes the other one's place, so 20 and 5 give 0x55; with both unset the result is
// 0xCC.
uint8_t RecallColour(uint8_t a, uint8_t b) {
  if (a >= 16 && b >= 16) return 0xCC;
  const uint8_t low = a < 16 ? a : b;
  const uint8_t high = b < 16 ? b : low;
  return static_cast<uint8_t>((high << 4) | low);
}

void ParseTransportData(const uint8_t* data, uint32_t length, TransportConfiguration& out,
                        void (*recall)(const RecallRecord& record, void* cookie), void* cookie) {
  // Starts from defaults, so a field whose record does not come up keeps its default and nothing
  // is carried over from earlier data.
  out = TransportConfiguration();
  out.labelAddress = kDefaultLabelAddress;
  if (data == nullptr || length == 0) return;
  out.faderGroup = data[0];
  uint32_t at = 1;
  // `at` advances only by sizes already found to fit, so it never passes `length` and the unsigned
  // subtraction cannot wrap. Fewer than 24 bytes at the end are ignored.
  while (length - at >= kTransportRecordBytes) {
    const uint8_t* r = data + at;
    const uint32_t left = length - at;
    const uint8_t type = r[0];
    if (type <= kTransportLastRecall) {
      RecallRecord record;
      record.key = type;
      // Joins two 7-bit halves, low one first: r[1] = 5 and r[2] = 2 give 5 + 256 = 261.
      record.number = static_cast<uint16_t>((r[1] & 0x7F) | ((r[2] & 0x7F) << 7));
      record.kind = r[3];
      record.litColour = RecallColour(r[4], r[5]);
      record.name = String(reinterpret_cast<const char*>(r + 6), kRecallNameChars);
      // Called while parsing, so recall records take effect before the caller looks at `out`, even
      // when a later record stops the loop.
      if (recall != nullptr) recall(record, cookie);
      at += kTransportRecordBytes;
    } else if (type == kTransportFader || type == kTransportRangedFader) {
      const uint32_t size = type == kTransportFader ? kTransportFaderBytes : kTransportRangedFaderBytes;
      // The loop has only made sure of 24 bytes; with 40 left the plain fader record fits and the
      // ranged one does not.
      if (left < size) break;
      out.faderFound = true;
      ReadControlPointAddress(out.faderAddress, r + 1);
      ReadControlPointAddress(out.partnerAddress, r + 17);
      // Only the ranged record has a byte 33 of its own; in a plain one that byte already belongs
      // to the next record.
      out.hasRange = type == kTransportRangedFader && r[33] != 0;
      out.rangeLow = out.hasRange ? SevenBitBytesToValue(r + 34, 5) : 0;
      out.rangeHigh = out.hasRange ? SevenBitBytesToValue(r + 39, 5) : 0;
      at += size;
    } else if (type == kTransportSettings) {
      // Found and used differ: a record cut short sets only settingsFound, and its contents are
      // not read.
      out.settingsFound = true;
      if (left >= kTransportSettingsBytes) ReadTransportSettings(r, out);
      // Settings end the data, whether or not they were complete.
      break;
    } else {
      break;  // no such record: what follows cannot be framed
    }
  }
}

// TKModuleLogic has to be the first base built, as the two subscriber bases take their gateways
// from it.
TKTransporterModuleLogic::TKTransporterModuleLogic(const TKModuleLogicContext& context)
    : TKModuleLogic(context),
      IAutomationSubscriber(&GetAutomationGateway()),
      IControlPointValueSubscriber(GetValueGateway(), true) {
  // Has to come before the subscriptions and the fader set-up, which look the controls up by id.
  CreateControls();
  // A refused subscription is logged by the gateway; the displays then stay empty.
  (void)GetAutomationGateway().SubscribeToNodes(String(kCuesPattern), ConstQueryFilterRef(), this, false);
  (void)GetAutomationGateway().SubscribeToNodes(String(kCueListsPattern), ConstQueryFilterRef(), this, false);
  TransportConfiguration defaults;
  defaults.faderFound = true;
  defaults.faderAddress = kDefaultFaderAddress;
  defaults.labelAddress = kDefaultLabelAddress;
  defaults.faderGroup = 0;
  // Gives the fader and its label a default address, which stays until frame data with a fader
  // record arrives.
  ConfigureFaderStrip(defaults);
  (void)Gateway()->AddMixerSubscription(SingleAddressSet(ControlPointAddress(component::kSystem, component::kType)),
                                        this);
  RefreshTransportButtons();
}

TKTransporterModuleLogic::~TKTransporterModuleLogic() {
  // The subscriber bases unregister from their gateways as they go.
  SetPageSource(nullptr);
  entries_.clear();
  cueLists_.clear();
  cues_.clear();
}

IControlPointValueUpdateGateway* TKTransporterModuleLogic::Gateway() const {
  // The module's own gateway may be null, and the default one is then used; calls in this class go
  // through here for that reason.
  return GetValueGateway() != nullptr ? GetValueGateway() : GetDefaultControlPointValueUpdateGateway();
}

void TKTransporterModuleLogic::CreateControls() {
  using namespace transport;
  IControlPointValueUpdateGateway* gateway = Gateway();
  for (int32_t column = 0; column < kNumColumns; ++column) {
    // The switch is made before its column's update keys because they get it in their constructor.
    // It may be null, and they then stay dark.
    TKLEDButtonControl* columnSwitch = CreateLEDButton(ColumnSwitchId(column));
    if (columnSwitch != nullptr) columnSwitch->SetActive(true);
    for (int32_t row = 0; row < 4; ++row) {
      // Keys are counted down the columns: column 2, row 1 is key 9.
      const int32_t key = column * 4 + row;
      auto* update = static_cast<UpdateEnableLEDButton*>(
          AddControl(TKControlRef(NewObject<UpdateEnableLEDButton>(this, UpdateKeyId(key), columnSwitch))));
      // The module must be a target as well, since the release of an update key is what sends the
      // update.
      if (update != nullptr) update->AddTarget(this);
    }
  }
  for (int32_t key = 0; key < kNumRecallKeys; ++key) {
    TKControl* recall = AddControl(TKControlRef(NewObject<RecallCueLCDButton>(this, RecallKeyId(key), gateway)));
    if (recall != nullptr) static_cast<RecallCueLCDButton*>(recall)->AddTarget(this);
  }
  if (TKLEDButtonControl* mute = CreateLEDButton(kSystemMute); mute != nullptr) {
    mute->SetSubscribedAddress(ControlPointAddress(component::kSystem, component::kMute));
    mute->SetOnColour(255);
    mute->SetActive(true);
  }
  if (TKLEDButtonControl* mute = CreateLEDButton(kSystemAuxMute); mute != nullptr) {
    mute->SetSubscribedAddress(ControlPointAddress(component::kSystem, component::kAux, component::kMute));
    mute->SetOnColour(255);
    mute->SetActive(true);
  }
  if (TKControl* lock = AddControl(TKControlRef(NewObject<LockConsoleButton>(this, kLock, gateway))); lock != nullptr) {
    lock->SetActive(true);
  }
  CreateBrightnessButton(kBrighter, 1);
  CreateBrightnessButton(kDarker, -1);
  if (TKLEDButtonControl* log = CreateLEDButton(kLog); log != nullptr) {
    log->SetActive(true);
    log->SetNoLocalAction(true);
    // Opening the log window and clearing the alert happen in ButtonEvent, not in the key.
    log->AddTarget(this);
  }
  (void)CreateLEDButton(kUnused0);
  (void)CreateLEDButton(kUnused1);
  if (TKLEDButtonControl* track = CreateLEDButton(kTrackFromTop); track != nullptr) {
    track->SetOnColour(3);
    track->AddTarget(this);
  }
  if (TKLEDButtonControl* mode = CreateLEDButton(kTransportMode); mode != nullptr) {
    mode->AddTarget(this);
    // Matches browsing_ being off at the start; RefreshStandbyDisplay keeps the pair of mode keys
    // in step afterwards.
    SetButtonValue(kTransportMode, true);
  }
  if (TKLEDButtonControl* browse = CreateLEDButton(kBrowseMode, 15); browse != nullptr) {
    browse->SetOnColour(0xFF);
    browse->SetNoLocalAction(true);
    browse->AddTarget(this);
  }
  if (TKLCDButtonControl* label = CreateLCDButton(kFaderLabel); label != nullptr) {
    TKLCDButtonLinePolicyRef line0(NewObject<TKLabelLinePolicy>(gateway, 0u, 0u));
    TKLCDButtonLinePolicyRef line1(NewObject<TKMuteLabelLinePolicy>(gateway, false, 6u, 0u));
    // Each line is set by itself, so running out of memory for one still leaves the other.
    if (!line0 || !line1) MSGKIT_WARN_OUT_OF_MEMORY;
    if (line0) label->SetLinePolicy(0, line0);
    if (line1) label->SetLinePolicy(1, line1);
  }
  (void)CreateLEDButton(kUnused2);
  (void)CreateFader(kFader);
  (void)AddControl(TKControlRef(NewObject<TimeCodeTextDisplayControl>(this, kActiveDisplay, gateway, 32u, 0)));
  (void)AddControl(TKControlRef(NewObject<TimeCodeTextDisplayControl>(this, kStandbyDisplay, gateway, 32u, 0)));
  CreateTransportButton(kStop, 3, 3, 3);
  CreateTransportButton(kTop, 0, 15, 5);
  CreateTransportButton(kPrevious, 0, 15, 6);
  CreateTransportButton(kNext, 0, 15, 4);
  CreateTransportButton(kGo, 12, 12, kGoLineSet);
  if (auto* go = dynamic_cast<TKLCDButtonControl*>(GetControl(kGo)); go != nullptr) {
    go->SetUnboundColour(kGoIdleLED);
    Ref<TKStringLinePolicy> line(NewObject<TKStringLinePolicy>(String()));
    if (!line) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    } else {
      line->SetAlignment(kLineAlignCentre);
      go->SetLinePolicy(1, TKLCDButtonLinePolicyRef(line.GetItem()));
    }
  }
  if (TKEncoderControl* encoder = CreateEncoder(kEncoder, 4, 1); encoder != nullptr) {
    encoder->SetActive(true);
    // Turns and presses of the encoder both reach ButtonEvent, told apart by the event kind.
    encoder->AddTarget(this);
  }
}

void TKTransporterModuleLogic::CreateBrightnessButton(uint16_t id, int32_t step) {
  TKControl* button = AddControl(TKControlRef(NewObject<BrightnessButton>(this, id, Gateway(), step)));
  if (button != nullptr) button->SetActive(true);
}

void TKTransporterModuleLogic::CreateTransportButton(uint16_t id, uint8_t unlitNibble, uint8_t litNibble,
                                                     int32_t lineSet) {
  auto* button = static_cast<TransportButton*>(AddControl(TKControlRef(NewObject<TransportButton>(this, id, Gateway()))));
  if (button == nullptr) return;
  // Doubles the nibble into both halves of the colour byte: 3 gives 0x33, 12 gives 0xCC and 15
  // gives 0xFF.
  button->SetOffColour(static_cast<uint8_t>(unlitNibble | unlitNibble << 4));
  button->SetOnColour(static_cast<uint8_t>(litNibble | litNibble << 4));
  button->SetDefaultPicture(lineSet);
  button->AddTarget(this);
}

void TKTransporterModuleLogic::HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) {
  switch (type) {
    case 2: ConfigureTransport(data, length); break;
    case 48: SetUpdateSwitches(data, length); break;
    default: HandleCommonModuleData(type, data, length); break;
  }
}

bool TKTransporterModuleLogic::IsInputAllowed(uint16_t controlId) const {
  // The lock key is let through before the base class is asked; if its input could be refused on a
  // locked console, nobody could unlock it there.
  return controlId == transport::kLock || TKModuleLogic::IsInputAllowed(controlId);
}

void TKTransporterModuleLogic::MixerConfigurationChanged() {
  TKModuleLogic::MixerConfigurationChanged();
  // A new configuration can change the number of players, so the followed one may appear or cease
  // to exist.
  UpdatePlayer();
}

// Keys and the encoder. Player commands need a followed player; a failed send is logged
// by the gateway and changes nothing here.
void TKTransporterModuleLogic::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) {
  using namespace transport;
  const auto* control = dynamic_cast<TKDigitalLogicInputControl*>(source);
  if (control == nullptr) return;
  const uint16_t id = control->GetControlId();
  const bool hasPlayer = followedPlayer_ >= 0;
  // Without a player this is -1 turned into 65535, so it may be used only where hasPlayer is true.
  const auto player = static_cast<uint16_t>(followedPlayer_);
  if (kind == kButtonEventTurn) {
    if (id != kEncoder || !hasPlayer) return;
    if (browsing_) {
      const int64_t last = static_cast<int64_t>(cueLists_.size()) - 1;
      // The sum is made in 64 bits, so a large turn cannot overflow. With 5 lists, position 3 and
      // a turn of 4 give 7, limited to 4. With no lists `last` is -1 and so is the position.
      const int64_t position = std::min(std::max(int64_t{browsePosition_} + amount, int64_t{0}), last);
      browsePosition_ = static_cast<int32_t>(position);
    } else {
      (void)SendPlayerMove(player, amount);
    }
    RefreshStandbyDisplay();
    return;
  }
  if (kind != kButtonEventPress) return;
  // A release matters only for update keys; for other ids ReleaseUpdateKey finds no such key and
  // returns.
  if (amount <= 0) {
    ReleaseUpdateKey(id);
    return;
  }
  switch (id) {
    case kLog: {
      // Cleared before the request is built, so the alert goes out even when no message can be
      // had. A later log entry can raise it again.
      SetLogAlertLevel(kNoAlert);
      MessageRef request = ObtainMessageFromPool(kLogWindowRequestWhat);
      if (!request || request->AppendInt32("wintype", static_cast<int32_t>(kLogWindowType)) != 0 ||
          request->AppendInt8("winaction", 3) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
      if (GetSession() != nullptr) (void)GetSession()->SendToClientWindows(request);  // logged by the gateway
      return;
    }
    case kTrackFromTop: PressTrackFromTop(); return;
    case kEncoder:
      // Outside browsing a press of the encoder does nothing.
      if (!hasPlayer || !browsing_) return;
      // Takes over the browsed list by writing its id to the player's cue list address.
      // followedCueList_ is not touched here; it changes when the gateway reports the new value.
      if (const int32_t browsed = BrowsedCueListId(); browsed >= 0) {
        const ControlPointAddress list(component::kAutomation, component::kActive, component::kCueList,
                                       component::kID, followedPlayer_);
        (void)Gateway()->SetControlPointValues(SingleAddressSet(list), SingleValueSet(ControlPointValue(browsed)),
                                               nullptr, 0);
      }
      // Browsing ends whatever became of the write.
      browsing_ = false;
      RefreshStandbyDisplay();
      return;
    case kTransportMode:
      if (!hasPlayer || !browsing_) return;
      // Leaves browsing without writing the list, so the player keeps the one it has.
      browsing_ = false;
      RefreshStandbyDisplay();
      return;
    case kBrowseMode: {
      if (!hasPlayer) return;
      const auto it = cueLists_.find(followedCueList_);
      // The position counts lists in order of id: with lists 2, 5 and 9, following 5 starts at 1.
      // A list not in the table gives -1, which is shown as the first list and which a turn of +1
      // moves to 0.
      browsePosition_ = it == cueLists_.end() ? -1 : static_cast<int32_t>(std::distance(cueLists_.begin(), it));
      browsing_ = true;
      RefreshStandbyDisplay();
      return;
    }
    case kStop:
      // Stopping all still needs a followed player; only the player passed on changes.
      if (hasPlayer) (void)SendPlayerStop(stopAll_ ? kNoPlayer : player);
      return;
    case kTop:
      if (hasPlayer) (void)SendPlayerMove(player, kMoveToTop);
      return;
    case kPrevious:
      if (hasPlayer) (void)SendPlayerMove(player, -1);
      return;
    case kNext:
      if (hasPlayer) (void)SendPlayerMove(player, 1);
      return;
    case kGo:
      if (hasPlayer) (void)SendPlayerGo(player);
      return;
    default: break;
  }
  // Below the switch only recall keys are left, and ids outside their range are dropped.
  if (id < kRecallKey0 || id >= kRecallKey0 + kNumRecallKeys) return;
  const auto* recall = dynamic_cast<const RecallCueLCDButton*>(control);
  if (recall == nullptr || recall->GetCueNumber() < 0) return;
  const auto number = static_cast<uint16_t>(recall->GetCueNumber());
  // Recall works without a followed player too and then addresses player 0.
  const uint16_t target = hasPlayer ? player : uint16_t{0};
  (void)(recall->IsSubcue() ? GoSubcue(number, target) : GoCue(number, target));
}

// An update goes out when its key is let go while the key's column switch is on.
void TKTransporterModuleLogic::ReleaseUpdateKey(uint16_t id) {
  using namespace transport;
  // The range check is not enough, as the column switches lie in the same range; the type check
  // leaves only update keys.
  if (id < kColumnSwitch0 || id >= kRecallKey0 || dynamic_cast<UpdateEnableLEDButton*>(GetControl(id)) == nullptr) {
    return;
  }
  const int32_t offset = id - kColumnSwitch0;
  // Ids run in groups of five, one per column. Offset 7 is column 1 with remainder 2, and the
  // recall key belonging to it is 0xC13 + 4 + 2 = 0xC19.
  const int32_t column = offset / 5;
  if (!GetControlBoolValue(ColumnSwitchId(column))) return;
  const auto* recall =
      dynamic_cast<const RecallCueLCDButton*>(GetControl(static_cast<uint16_t>(0xC13 + 4 * column + offset % 5)));
  if (recall == nullptr || recall->GetCueNumber() < 0) return;
  const auto number = static_cast<uint16_t>(recall->GetCueNumber());
  (void)(recall->IsSubcue() ? UpdateSubcue(number) : UpdateCue(number));
}

// The key's own press has already inverted its value: from the idle state the first
// press only lights it, the next one asks for the track.
void TKTransporterModuleLogic::PressTrackFromTop() {
  // The value read here is the one after the press: true means the key has just been lit and waits
  // for the second press, false means that second press has come.
  if (followedPlayer_ < 0 || GetControlBoolValue(transport::kTrackFromTop) || nextEntry_ < 0 ||
      followedCueList_ < 0) {
    return;
  }
  MessageRef request = ObtainMessageFromPool(transport::kTrackFromTopWhat);
  if (!request || request->AppendInt32("cuelistid", followedCueList_) != 0 ||
      request->AppendInt32("cueentryidx", nextEntry_ - 1) != 0 ||
      request->AppendInt32("clplayerid", followedPlayer_) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  if (GetAutomationGateway().SendMessageToServer(request, static_cast<IAutomationSubscriber*>(this)) != 0) return;
  // The press had turned the key off, so it is lit again while the request runs. If sending failed
  // the function has returned and the key stays dark.
  SetButtonValue(transport::kTrackFromTop, true);
}

int32_t TKTransporterModuleLogic::HandleServerReply(const MessageRef& reply) {
  if (!reply || reply->what != transport::kTrackFromTopReplyWhat) return -1;
  // A new reply replaces the watch before it; frames still pending from that one must not count
  // towards this one.
  EndTrackWatch();
  int32_t count = 0;
  IndexRangeSet frames;
  // Waiting needs a known system type, a count in the reply and at least one configured frame. If
  // one of these fails, the key goes dark at once.
  if (!systemTypeUnset_ && reply->ReadInt32("tftc", count) == 0 &&
      GetConfigMapping(ControlPointAddress(component::kFrame), frames) && !frames.IsEmpty()) {
    const Queue<IndexRange>& ranges = frames.GetRanges();
    for (uint32_t i = 0; i < ranges.GetNumItems(); ++i) {
      const IndexRange& range = ranges[i];
      for (int32_t frame = range.GetFirst(); frame <= range.GetLast(); ++frame) {
        // Flattens the ranges into single frames: 0-1 and 4-5 give 0, 1, 4 and 5, to be struck off
        // one by one.
        pendingFrames_.insert(static_cast<int16_t>(frame));
      }
    }
    trackWatch_.Clear();
    Queue<IndexRangeSet>& components = trackWatch_.GetComponents();
    // The four components make one set that covers the track count of all configured frames.
    if (components.AppendItem(IndexRangeSet(component::kDSP)) == 0 &&
        components.AppendItem(IndexRangeSet(component::kTrack)) == 0 &&
        components.AppendItem(IndexRangeSet(component::kCount)) == 0 && components.AppendItem(frames) == 0) {
      // Set before subscribing: counts already known arrive inside the call.
      pendingTrackCount_ = count;
      trackWatched_ = true;
      // On success the key stays lit until the last pending frame has reported the count.
      if (Gateway()->AddMixerSubscription(trackWatch_, this) == 0) return 0;
      trackWatched_ = false;
    }
    pendingFrames_.clear();
    trackWatch_.Clear();
    pendingTrackCount_ = -1;
  }
  SetButtonValue(transport::kTrackFromTop, false);
  return 0;
}

void TKTransporterModuleLogic::EndTrackWatch() {
  pendingFrames_.clear();
  // Must run before trackWatch_ is cleared, because the set tells the gateway what to remove.
  if (trackWatched_) (void)Gateway()->RemoveMixerSubscription(trackWatch_, this);  // logged by the gateway
  trackWatched_ = false;
  trackWatch_.Clear();
  pendingTrackCount_ = -1;
}

void TKTransporterModuleLogic::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  (void)index1;
  // An empty page is kept as -1, which UpdatePlayer turns into no player.
  page_ = empty != 0 ? int16_t{-1} : index0;
  UpdatePlayer();
}

void TKTransporterModuleLogic::ApplyRecallRecord(const RecallRecord& record) {
  // The parser accepts keys up to 124, so the range is checked here against the keys that exist.
  if (record.key >= transport::kNumRecallKeys) return;
  auto* recall = dynamic_cast<RecallCueLCDButton*>(GetControl(transport::RecallKeyId(record.key)));
  if (recall != nullptr) {
    recall->SetCue(record.number, record.kind == 1);
    recall->RequestUpdate(TKControl::kAllBits);
    // Kinds 0 (cue) and 1 (subcue) make the key active; higher kinds switch it off.
    recall->SetActive(record.kind < 2);
    recall->SetOnColour(record.litColour);
    recall->SetName(record.name);
    recall->RequestUpdate(TKControl::kAllBits);
  }
  (void)SetControlEnabled(transport::UpdateKeyId(record.key), record.number < kTransportNoCue);
}

void TKTransporterModuleLogic::ConfigureTransport(const uint8_t* data, uint32_t length) {
  TransportConfiguration config;
  ParseTransportData(
      data, length, config,
      [](const RecallRecord& record, void* self) { static_cast<TKTransporterModuleLogic*>(self)->ApplyRecallRecord(record); },
      this);
  // Without complete settings the earlier offset and stop-all choice stay in force, while the
  // entry-number flag and the page group below fall back to the parser's defaults.
  if (config.settingsUsed) {
    playerOffset_ = config.playerOffset;
    stopAll_ = config.stopAll;
  }
  showEntryNumbers_ = config.showEntryNumbers;
  pageGroup_ = config.pageGroup;
  // Data without a fader record leaves the fader and its label as they are.
  if (config.faderFound) {
    ConfigureFaderStrip(config);
    if (auto* label = dynamic_cast<TKLCDButtonControl*>(GetControl(transport::kFaderLabel)); label != nullptr) {
      label->SetNoLocalAction(config.settingsUsed && config.labelAddressZero);
    }
  }
  // Comes after playerOffset_ is set, since a page change leads to UpdatePlayer, which adds that
  // offset to the page.
  SubscribeToPageGroup(*this, pageGroup_);
  // The full refresh that follows covers whatever was still marked.
  dirty_ = false;
  RefreshAll();
}

void TKTransporterModuleLogic::RefreshAll() {
  ++displayRefreshes_;
  RefreshStandbyDisplay();
  RefreshActiveDisplay();
  RefreshTransportButtons();
}

void TKTransporterModuleLogic::SubscribeEntries(int32_t cueListId, bool on) {
  // Large enough for any id: 17 characters of prefix, at most 11 for the number, 2 for the pattern
  // and the end byte make 31.
  char path[48];
  (void)snprintf(path, sizeof(path), "default/cuelists/%li/*", long{cueListId});
  // Refusals are logged by the gateway: the list's entries then stay unknown.
  if (on) {
    (void)GetAutomationGateway().SubscribeToNodes(String(path), ConstQueryFilterRef(), this, false);
  } else {
    (void)GetAutomationGateway().UnsubscribeFromNodes(String(path), ConstQueryFilterRef(), this);
  }
}

void TKTransporterModuleLogic::SetFollowedCueList(int32_t cueListId) {
  // Reports of the same list are common enough to matter here: going on would throw away its
  // entries and subscribe again for nothing.
  if (cueListId == followedCueList_) return;
  if (followedCueList_ >= 0) SubscribeEntries(followedCueList_, false);
  // Set before subscribing, because NodeDataUpdated drops entries whose list is not the followed
  // one.
  followedCueList_ = cueListId;
  // The table is keyed by entry number alone, so entries of the old list would be taken for those
  // of the new one.
  entries_.clear();
  if (cueListId >= 0) SubscribeEntries(cueListId, true);
  dirty_ = false;
  RefreshAll();
  for (uint16_t id : {transport::kTrackFromTop, transport::kActiveDisplay, transport::kStandbyDisplay}) {
    (void)SetControlEnabled(id, cueListId >= 0);
  }
}

void TKTransporterModuleLogic::SetTransportButton(uint16_t id, bool enabled) {
  auto* button = dynamic_cast<TKButtonControl*>(GetControl(id));
  if (button == nullptr) return;
  // Stop stays usable without a cue list when it stops all players; the other keys need a list.
  const bool lit = (id == transport::kStop && stopAll_) || followedCueList_ >= 0;
  button->SetActive(lit);
  // Stored without being sent on, so showing a state does not act like a press.
  button->SetRawValue(ControlPointValue(lit && enabled), kSendFlagStoreOnly);
  button->RequestUpdate(TKControl::kMainBit);
}

void TKTransporterModuleLogic::RefreshTransportButtons() {
  using namespace transport;
  SetTransportButton(kStop, true);
  // Example: with 3 entries, position 0 lights only next of these three keys, position 1 lights
  // all of them, and position 2 lights top and previous.
  SetTransportButton(kTop, activeEntry_ > 0);
  SetTransportButton(kPrevious, activeEntry_ > 0);
  SetTransportButton(kNext, activeEntry_ < activeListSize_ - 1);
  // GO is lit only if the active position leads to a known entry with a cue id of 0 or more.
  SetTransportButton(kGo, EntryCueId(activeEntry_) >= 0);
}

void TKTransporterModuleLogic::SetUpdateSwitches(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length < 4) return;
  for (int32_t column = 0; column < transport::kNumColumns; ++column) {
    // Bytes other than 0 and 1 leave that column's switch as it is.
    if (data[column] > 1) continue;
    auto* columnSwitch = dynamic_cast<TKButtonControl*>(GetControl(transport::ColumnSwitchId(column)));
    if (columnSwitch == nullptr) continue;
    columnSwitch->SetRawValue(ControlPointValue(data[column] == 1), kSendFlagStoreOnly);
    columnSwitch->RequestUpdate(TKControl::kMainBit);
    // Storing the value tells nobody, so the update keys of the column are notified here and
    // redraw. The amount is 1 for on and off alike.
    columnSwitch->NotifyTargets(kButtonEventPress, 1);
  }
}

void TKTransporterModuleLogic::ConfigureFaderStrip(const TransportConfiguration& config) {
  const ControlPointAddress& fader = config.faderAddress;
  const int16_t first = fader.GetComponent(0);
  const int16_t second = fader.GetComponent(1);
  // A first component of -1 means no address: the controls keep theirs and only their page groups
  // are renewed.
  const bool assigned = first != -1;
  // A channel's aux send or a bus output shows its partner's value on line 2.
  ControlPointAddress secondLine;
  if ((first == component::kInput && second == component::kAux) ||
      (first == component::kBus && second == component::kOutput)) {
    secondLine = ControlPointAddress(config.partnerAddress, config.partnerAddress.GetComponent(3) != 0 ? -1 : 1);
  }
  int32_t category = -1;
  const bool classified = ClassifyControlPointAddress(fader, &category) >= 0 && category >= 0;
  ControlPointValueNormalizerRef normalizer;
  ControlPointValueNormalizerRef display;
  if (!classified) {
    // A first component of 0 is also not classified but is no error: it means an unused fader,
    // which is switched off below.
    if (first != -1 && first != 0) {
      WriteLogLine(kLogError, "Transporter: Unsupported base control point for fader: [%s]\n",
                   fader.ToString(true).Cstr());
    }
  } else {
    // Fader and label need separate normalizers: this one maps the fader's travel within the given
    // range, the one below formats the value for display.
    normalizer = GetRangeLimitedValueNormalizer(category, config.hasRange, static_cast<int32_t>(config.rangeLow),
                                                static_cast<int32_t>(config.rangeHigh),
                                                fader.FindComponent(component::kPositionPercent) >= 0);
    display = GetDisplayNormalizerForCategory(category, 5, false);
  }
  if (auto* control = dynamic_cast<TKFaderControl*>(GetControl(transport::kFader)); control != nullptr) {
    if (assigned) {
      // The base address and both offsets go together; they are set before the fader is made
      // active.
      control->SetBaseAddress(fader);
      control->SetOffsetAddress(0, config.partnerAddress);
      control->SetOffsetAddress(1, secondLine);
      control->SetActive(first != 0);
      control->SetNormalizer(normalizer);
    }
    SubscribeToPageGroup(*control, config.faderGroup);
  }
  auto* label = dynamic_cast<TKLCDButtonControl*>(GetControl(transport::kFaderLabel));
  if (label == nullptr) return;
  auto* value = dynamic_cast<TKSingleAddressLinePolicy*>(label->GetLinePolicy(2));
  if (assigned) {
    SetUpMuteButton(label, fader, config.labelAddress, config.secondLabelAddress, config.labelText, config.labelFlag,
                    config.labelColourB, config.labelColourA, config.settingsFound);
    if (value == nullptr) {
      Ref<TKSingleAddressLinePolicy> made(NewObject<TKSingleAddressLinePolicy>(Gateway(), true, 0u));
      if (!made) {
        MSGKIT_WARN_OUT_OF_MEMORY;
      } else {
        label->SetLinePolicy(2, TKLCDButtonLinePolicyRef(made.GetItem()));
        value = made.GetItem();
      }
    }
    if (value != nullptr) {
      value->SetBaseAddress(fader);
      value->SetOffsetAddress(0, config.partnerAddress);
      value->SetOffsetAddress(1, secondLine);
      // If the address was not classified, this is an empty reference, which replaces the
      // normalizer of the previous address.
      value->SetNormalizer(display);
    }
    label->SetOffsetAddress(1, secondLine);
    label->SetActive(first != 0);
  }
  if (value != nullptr) SubscribeToPageGroup(*value, config.faderGroup);
  SubscribeToPageGroup(*label, config.faderGroup);
}

bool TKTransporterModuleLogic::GetConfigMapping(const ControlPointAddress& dimension, IndexRangeSet& out) const {
  // Returns false, with `out` untouched, when there is no configuration, when it cannot be read,
  // or when the dimension is not mapped.
  const MessageRef message = GetMixerConfiguration();
  if (!message) return false;
  Config config;
  if (config.RestoreFromMessage(*message) != 0) return false;
  const IndexRangeSet* mapping = config.GetSingleMappingPointer(dimension);
  if (mapping == nullptr) return false;
  // Copied because the mapping belongs to the local Config, which ends with this call.
  out = *mapping;
  return true;
}

int32_t TKTransporterModuleLogic::CountPlayers() const {
  IndexRangeSet players;
  if (!GetConfigMapping(ControlPointAddress(component::kAutomation), players) || players.IsEmpty()) return 0;
  // Counts up to the highest index, gaps included: players 0-1 and 4 give 5.
  return int32_t{players.GetLargestLast(-1)} + 1;
}

void TKTransporterModuleLogic::SubscribePlayerState(bool on) {
  using namespace component;
  // The addresses are built from the current followedPlayer_, so unsubscribing has to happen
  // before that number changes.
  const int16_t p = followedPlayer_;
  const ControlPointAddress addresses[] = {
      ControlPointAddress(kAutomation, kActive, kDuration, p),
      ControlPointAddress(kAutomation, kActive, kCue, kID, p),
      ControlPointAddress(kAutomation, kActive, kCueEntry, kIndex, p),
      ControlPointAddress(kAutomation, kNext, kCueEntry, kIndex, p),
      ControlPointAddress(kAutomation, kActive, kCueEntry, kID, p),
      ControlPointAddress(kAutomation, kNext, kCueEntry, kID, p),
      ControlPointAddress(kAutomation, kActive, kCueList, kSize, p),
      ControlPointAddress(kAutomation, kActive, kCueList, kID, p),
  };
  ListAddressSet set;
  for (const ControlPointAddress& address : addresses) {
    // All or nothing: if one address cannot be added, the gateway is not called at all.
    if (set.GetAddresses().AppendItem(address) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
  }
  // Refusals are logged by the gateway; the player's state then stays as it was.
  if (on) {
    (void)Gateway()->AddMixerSubscription(set, this);
  } else {
    (void)Gateway()->RemoveMixerSubscription(set, this);
  }
}

void TKTransporterModuleLogic::UpdatePlayer() {
  // Page 2 with offset 4 asks for player 6. That is valid with 8 players, while with 6 (0 to 5) it
  // becomes -1.
  int32_t candidate = page_ < 0 ? -1 : page_ + playerOffset_;
  if (candidate < 0 || candidate >= CountPlayers()) candidate = -1;
  if (candidate != followedPlayer_) {
    if (followedPlayer_ >= 0) SubscribePlayerState(false);
    // Changed between the two calls, since SubscribePlayerState and the checks on arriving values
    // both read it.
    followedPlayer_ = static_cast<int16_t>(candidate);
    if (followedPlayer_ < 0) {
      // With no player no report of a new list will come, so the list is dropped here; otherwise
      // the player's own report sets it.
      SetFollowedCueList(-1);
    } else {
      SubscribePlayerState(true);
    }
    for (uint16_t id : {transport::kActiveDisplay, transport::kStandbyDisplay}) {
      if (auto* display = dynamic_cast<TimeCodeTextDisplayControl*>(GetControl(id)); display != nullptr) {
        // The displays watch the time-code switch of their player themselves and have to be told
        // of each change.
        display->SetPlayer(followedPlayer_);
      }
    }
  }
  (void)SetControlEnabled(transport::kTransportMode, followedPlayer_ >= 0);
  (void)SetControlEnabled(transport::kBrowseMode, followedPlayer_ >= 0);
}

void TKTransporterModuleLogic::GatewayConnectionChanged() {
  const bool connected = GetAutomationGateway().IsConnected();
  if (connected == automationConnected_) return;  // the mixer side's change
  automationConnected_ = connected;
  // A pending track request does not outlast the connection, so the key goes dark on both changes.
  SetButtonValue(transport::kTrackFromTop, false);
  // New log entries only: an alert is about what happens from now on.
  if (connected && !logSubscribed_) {
    // Set only on success, so a refused subscription is tried again at the next connection.
    logSubscribed_ = GetAutomationGateway().SubscribeToNodes(String(kLogPattern), ConstQueryFilterRef(), this, true) == 0;
  } else if (!connected && logSubscribed_) {
    (void)GetAutomationGateway().UnsubscribeFromNodes(String(kLogPattern), ConstQueryFilterRef(), this);
    logSubscribed_ = false;
  }
}

void TKTransporterModuleLogic::NodeDataUpdated(const String& path, const MessageRef& data) {
  const std::vector<std::string_view> segments = PathSegments(path);
  if (segments.size() == 2) {
    // Lower levels are more urgent. At 1 or 0 the key already has its most urgent colour, so
    // further entries need not be read.
    if (!data || logAlertLevel_ <= 1 || segments[0] != "log") return;
    OrvLogEntry entry;
    // Keeps the most urgent level since the log key was last pressed: level 3 and then severity 2
    // give 2, and a later 3 changes nothing.
    if (entry.SetFromMessage(*data) == 0) SetLogAlertLevel(std::min(logAlertLevel_, int32_t{entry.GetSeverity()}));
    return;
  }
  if (segments.size() == 3 && BeginsWith(segments[1], "cues")) {
    const int32_t key = LeadingNumber(segments[2]);
    if (key < 0) return;
    StoreCue(key, data);
    // A change to a cue that is not on a display is stored without a redraw.
    if (key == ActiveCueId() || key == StandbyCueId()) dirty_ = true;
    return;
  }
  if (segments.size() == 3 && BeginsWith(segments[1], "cuelists")) {
    const int32_t key = LeadingNumber(segments[2]);
    if (key < 0) return;
    StoreCueList(key, data);
    dirty_ = true;
    return;
  }
  // Entry names start with 'I': "I12" is entry 12. Entries of other lists are ignored, as entries_
  // holds the followed list only.
  if (segments.size() == 4 && BeginsWith(segments[1], "cuelists") && LeadingNumber(segments[2]) == followedCueList_ &&
      BeginsWith(segments[3], "I")) {
    const int32_t number = LeadingNumber(segments[3].substr(1));
    if (number < 0) return;
    StoreCueListEntry(number, data);
    // The player names entries by position, the database by number: a change of the
    // entry at the active or standby position must show as well.
    const std::vector<int32_t>* order = GetEntryOrder(followedCueList_);
    const auto at = [&](int32_t position) {
      return order != nullptr && position >= 0 && static_cast<size_t>(position) < order->size() &&
             (*order)[static_cast<size_t>(position)] == number;
    };
    if (number == activeEntry_ || number == nextEntry_ || at(activeEntry_) || at(nextEntry_)) dirty_ = true;
  }
}

void TKTransporterModuleLogic::StoreCue(int32_t key, const MessageRef& data) { StoreObject(cues_, key, data, "cue"); }

void TKTransporterModuleLogic::StoreCueList(int32_t key, const MessageRef& data) {
  StoreObject(cueLists_, key, data, "cuelist");
}

void TKTransporterModuleLogic::StoreCueListEntry(int32_t key, const MessageRef& data) {
  StoreObject(entries_, key, data, "cuelistentry");
}

std::vector<int32_t>* TKTransporterModuleLogic::EntryOrderFor(int32_t cueListId, bool create) {
  const auto it = entryOrder_.find(cueListId);
  if (it != entryOrder_.end()) return &it->second;
  // Only an insertion asks for creation; clearing or removing from an unknown list must not leave
  // an empty order behind.
  return create ? &entryOrder_[cueListId] : nullptr;
}

const std::vector<int32_t>* TKTransporterModuleLogic::GetEntryOrder(int32_t cueListId) const {
  const auto it = entryOrder_.find(cueListId);
  return it != entryOrder_.end() ? &it->second : nullptr;
}

void TKTransporterModuleLogic::IndexCleared(const String& path) {
  const int32_t list = CueListIdFromPath(path);
  if (list == -1) return;
  // The order is emptied but kept, as insertions for the new index normally follow.
  if (std::vector<int32_t>* order = EntryOrderFor(list, false); order != nullptr) order->clear();
  if (list == followedCueList_) dirty_ = true;
}

void TKTransporterModuleLogic::IndexEntryInserted(const String& path, int32_t position, const String& entryId) {
  const int32_t list = CueListIdFromPath(path);
  if (list == -1 || !entryId.StartsWithChar('I')) return;
  std::vector<int32_t>* order = EntryOrderFor(list, true);
  // A position equal to the size is valid and appends; a larger one would leave a gap and is
  // dropped.
  if (position < 0 || static_cast<size_t>(position) > order->size()) return;
  // Inserting "I9" at position 1 turns 4, 7 into 4, 9, 7.
  order->insert(order->begin() + position, LeadingNumber(std::string_view(entryId.Cstr() + 1, entryId.Length() - 1)));
  if (list == followedCueList_) dirty_ = true;
}

void TKTransporterModuleLogic::IndexEntryRemoved(const String& path, int32_t position, const String& entryId) {
  (void)entryId;
  const int32_t list = CueListIdFromPath(path);
  if (list == -1) return;
  std::vector<int32_t>* order = EntryOrderFor(list, false);
  // Unlike an insertion, a removal needs an element at the position, so one equal to the size is
  // refused.
  if (order == nullptr || position < 0 || static_cast<size_t>(position) >= order->size()) return;
  order->erase(order->begin() + position);
  if (list == followedCueList_) dirty_ = true;
}

void TKTransporterModuleLogic::NodeUpdatesDone() {
  // Any number of updates in a batch leads to one redraw, and a batch that changed nothing visible
  // to none.
  if (!dirty_) return;
  dirty_ = false;
  RefreshAll();
}

// Cue data and player values share dirty_, so the end of either kind of batch redraws for both.
void TKTransporterModuleLogic::ControlPointValueUpdatesDone() { NodeUpdatesDone(); }

void TKTransporterModuleLogic::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value) {
  using namespace component;
  const int16_t c[5] = {address.GetComponent(0), address.GetComponent(1), address.GetComponent(2),
                        address.GetComponent(3), address.GetComponent(4)};
  if (address == ControlPointAddress(kSystem, kType)) {
    // A value that is not an integer counts as 0, so the type is then unset and HandleServerReply
    // will not wait for frames.
    systemTypeUnset_ = Int32Or(value, 0) == 0;
    return;
  }
  if (c[0] == kDSP && c[1] == kTrack && c[2] == kCount) {
    // A frame is done when it reports the count the cue server named.
    if (Int32Or(value, 0) != pendingTrackCount_ || pendingFrames_.erase(c[3]) == 0 || !pendingFrames_.empty()) return;
    // Reached when the last pending frame has reported; the key goes dark and the watch is
    // removed.
    SetButtonValue(transport::kTrackFromTop, false);
    EndTrackWatch();
    return;
  }
  if (c[0] != kAutomation || followedPlayer_ < 0) return;
  // The duration address has the player as its fourth component, the others as their fifth, so it
  // is checked before the test of c[4].
  if (c[1] == kActive && c[2] == kDuration && c[3] == followedPlayer_) {
    ShowDuration(value);
    return;
  }
  if (c[4] != followedPlayer_) return;
  if (c[1] == kActive && c[2] == kCue && c[3] == kID) {
    activeCueId_ = Int32Or(value, 0);
    // The cue id is only a stand-by for an unknown position; with a valid active entry it causes
    // no redraw.
    if (activeEntry_ < 0) dirty_ = true;
  } else if (c[2] == kCueEntry && c[3] == kIndex) {
    (c[1] == kActive ? activeEntry_ : nextEntry_) = Int32Or(value, -1);
    dirty_ = true;
  } else if (c[2] == kCueEntry && c[3] == kID) {
    // The entry id carries its cue list in the high half.
    const int32_t list =
        value.GetType() == kValueTypeInt32 ? static_cast<int32_t>(static_cast<uint32_t>(value.GetInt32()) >> 16) : -1;
    (c[1] == kActive ? activeEntryList_ : nextEntryList_) = list;
    // An id of 0x00050003 belongs to list 5. The unsigned shift keeps a set top bit from making
    // the list negative.
    dirty_ = true;
  } else if (c[2] == kCueList && c[3] == kSize) {
    activeListSize_ = Int32Or(value, 0);
    dirty_ = true;
  } else if (c[2] == kCueList && c[3] == kID) {
    // Redraws by itself, without waiting for the end of the batch, because following another list
    // changes every text and key at once.
    SetFollowedCueList(Int32Or(value, 0));
  }
}

// While the active cue runs a timed step GO shows the time left instead of its picture.
void TKTransporterModuleLogic::ShowDuration(const ControlPointValue& value) {
  auto* go = dynamic_cast<TKLCDButtonControl*>(GetControl(transport::kGo));
  if (go == nullptr) return;
  // A value that is not an integer is read as 0 and brings the picture back.
  const int32_t left = Int32Or(value, 0);
  if (left <= 0) {
    go->SetDefaultPicture(kGoLineSet);
    return;
  }
  go->SetDefaultPicture(-1);
  if (auto* line = dynamic_cast<TKStringLinePolicy*>(go->GetLinePolicy(1)); line != nullptr) {
    char text[16];
    (void)snprintf(text, sizeof(text), "%li", long{left});
    line->SetText(String(text));
  }
}

int32_t TKTransporterModuleLogic::EntryCueId(int32_t position) const {
  const std::vector<int32_t>* order = GetEntryOrder(followedCueList_);
  if (order == nullptr || position < 0 || static_cast<size_t>(position) >= order->size()) return -1;
  // A position is not an entry number: with the order 4, 9, 7, position 1 looks up entry 9. If the
  // position or the entry is unknown the result is -1.
  const auto it = entries_.find((*order)[static_cast<size_t>(position)]);
  return it != entries_.end() ? it->second->GetCueID() : -1;
}

int32_t TKTransporterModuleLogic::ActiveCueId() const {
  const int32_t fromEntry = EntryCueId(activeEntry_);
  // The entry comes first; the cue id reported by the player is used only if the entry gives none.
  return fromEntry != -1 ? fromEntry : activeCueId_;
}

int32_t TKTransporterModuleLogic::BrowsedCueListId() const {
  if (followedPlayer_ < 0 || cueLists_.empty()) return -1;
  const int32_t last = static_cast<int32_t>(cueLists_.size()) - 1;
  // Limited again here because lists may have gone since the last turn: position 5 with 3 lists
  // left gives the third. An unset position of -1 gives the first.
  const int32_t position = std::min(std::max(browsePosition_, 0), last);
  return std::next(cueLists_.begin(), position)->first;
}

String TKTransporterModuleLogic::FormatCueLabel(int32_t number, const OrvDBObject& object) const {
  String label;
  // A negative number marks a cue without a position, which gets no prefix. A full label reads
  // "#3: Name [comment]".
  if (number >= 0 && showEntryNumbers_) {
    char prefix[24];
    (void)snprintf(prefix, sizeof(prefix), "#%li: ", long{number});
    label = String(prefix);
  }
  // A failed append leaves the label short; the display shows what there is.
  (void)label.AppendString(object.GetName());
  if (object.GetComment().Length() > 0) {
    (void)label.AppendChars(" [");
    (void)label.AppendString(object.GetComment());
    (void)label.AppendChars("]");
  }
  return label;
}

void TKTransporterModuleLogic::SetDisplayText(uint16_t displayId, const String& text) {
  auto* display = dynamic_cast<TimeCodeTextDisplayControl*>(GetControl(displayId));
  if (display == nullptr) return;
  // Stored only: the text is for this display and is not sent to a control point.
  display->SetRawValue(ControlPointValue(text), kSendFlagStoreOnly);
  display->RequestUpdate(TKControl::kMainBit);
}

void TKTransporterModuleLogic::ShowCue(int32_t cueListId, int32_t entryIndex, int32_t cueId, uint16_t displayId) {
  int32_t entryCue = -1;
  // For another list the position cannot be looked up in entries_, so only the given cue id is
  // left to go by.
  if (cueListId == followedCueList_ && entryIndex >= 0) {
    const std::vector<int32_t>* order = GetEntryOrder(cueListId);
    if (order != nullptr && static_cast<size_t>(entryIndex) < order->size()) {
      const auto entry = entries_.find((*order)[static_cast<size_t>(entryIndex)]);
      if (entry != entries_.end()) entryCue = entry->second->GetCueID();
    }
  }
  if (followedPlayer_ >= 0 && !cues_.empty()) {
    // The cue named by the entry wins over the one passed in; if the cue is not in the table the
    // display is blanked below, not left with its old text.
    const auto cue = cues_.find(entryCue >= 0 ? entryCue : cueId);
    if (cue != cues_.end()) {
      SetDisplayText(displayId, FormatCueLabel(entryIndex, *cue->second));
      return;
    }
  }
  SetDisplayText(displayId, String());
}

void TKTransporterModuleLogic::RefreshActiveDisplay() {
  ShowCue(activeEntryList_, activeEntry_, activeCueId_, transport::kActiveDisplay);
}

void TKTransporterModuleLogic::RefreshStandbyDisplay() {
  // Both mode keys are set from browsing_ on each refresh, so exactly one of them is on.
  SetButtonValue(transport::kTransportMode, !browsing_);
  SetButtonValue(transport::kBrowseMode, browsing_);
  if (!browsing_) {
    // Standby has no separately reported cue id, so -1 is passed and only the entry can name the
    // cue.
    ShowCue(nextEntryList_, nextEntry_, -1, transport::kStandbyDisplay);
    return;
  }
  String text;
  if (followedPlayer_ >= 0) {
    char prefix[32];
    const int32_t browsed = BrowsedCueListId();
    // "ACTIVE: " only for a list that exists: with no lists nothing is active.
    (void)snprintf(prefix, sizeof(prefix), "P%li %s", long{followedPlayer_ + 1},
                   browsed >= 0 && browsed == followedCueList_ ? "ACTIVE: " : "        ");
    // Player 1 following the browsed list shows "P2 ACTIVE: "; otherwise eight blanks take the
    // place of the word, so the list name starts in the same column.
    text = String(prefix);
    if (const auto list = cueLists_.find(browsed); list != cueLists_.end()) {
      (void)text.AppendString(FormatCueLabel(browsed, *list->second));  // short on out of memory
    }
  }
  SetDisplayText(transport::kStandbyDisplay, text);
}

void TKTransporterModuleLogic::SetLogAlertLevel(int32_t level) {
  if (level == logAlertLevel_) return;
  // Stored before the key is looked up, so the level is right even without a key to show it.
  logAlertLevel_ = level;
  auto* key = dynamic_cast<TKButtonControl*>(GetControl(transport::kLog));
  if (key == nullptr) return;
  uint8_t colour = 0;
  if (level == 0 || level == 1) colour = 0x0F;
  if (level == 2 || level == 3) colour = 0xFF;
  // The alert is shown by the key's off colour: 0x0F for levels 0 and 1, 0xFF for 2 and 3, and
  // dark for any other.
  key->SetOffColour(colour);
  key->RequestUpdate(TKControl::kMainBit);
}

TKModuleLogic* MakeTKTransporterModuleLogic(const TKModuleLogicContext& context) {
  return NewObject<TKTransporterModuleLogic>(context);
}

}  // namespace msgkit
