// OrvTactoraPopupButton.cpp — the console control selector button of script templates: a control ID named by the template's items.
#include "editors/OrvTactoraPopupButton.h"

#include "editors/OrvTactoraPopup.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <algorithm>

namespace msgkit {

namespace {

// Turns "name = value" text into named groups of control IDs and lets the user pick one of them.
// The constructor looks every value up in the tables of the button's module kind and stores the
// groups as packed keys in items_, from which the button's text is later worked out. A click hands
// the current ID and the use counts to the popup, whose answer returns through
// ControlSelectedSlot. Only that path emits ControlSelected; SetControlId and reading from a
// message change the ID silently.
constexpr int32_t kSelectorExtraWidthPixels = 20;

// A run of idCount IDs from firstId on. The ID at position p is shown as numberOffset + p + 1, so
// {1024, 8, 8} numbers 1024 as #9 and 1031 as #16.
struct GroupRow {
  uint16_t firstId;
  uint8_t idCount;
  uint8_t numberOffset;
  bool pairedAbove;  // also names the group 256 higher (8 IDs, offset 8)
};

// Only the exact first ID selects a row: 257 lies inside the first group but names nothing. 768
// names 768-775 and also 1024-1031, while 1024 names the upper eight alone.
constexpr GroupRow kFaderGroups[] = {
    {256, 16, 0, false}, {272, 1, 0, false}, {273, 1, 0, false}, {512, 16, 0, false},
    {528, 16, 0, false}, {1280, 16, 0, false}, {1024, 8, 8, false}, {768, 8, 0, true},
};
// The groups reached through pairedAbove have rows of their own too, for example 2048 above 1792,
// so an item can name the upper half by itself.
constexpr GroupRow kMeterGroups[] = {
    {1536, 16, 0, false}, {2304, 16, 0, false}, {2048, 8, 8, false}, {2056, 8, 8, false}, {2064, 8, 8, false},
    {2072, 8, 8, false},  {2816, 8, 8, false},  {2824, 8, 8, false}, {2832, 8, 8, false}, {1792, 8, 0, true},
    {1800, 8, 0, true},   {1808, 8, 0, true},   {1816, 8, 0, true},  {2560, 8, 0, true},  {2568, 8, 0, true},
    {2576, 8, 0, true},
};
constexpr GroupRow kTransporterGroups[] = {{3072, 20, 0, false}, {3092, 16, 0, false}, {3328, 1, 0, false},
                                           {3329, 1, 0, false},  {3840, 1, 0, false}};
constexpr GroupRow kEditorGroups[] = {
    {4096, 4, 0, false},  {4100, 6, 0, false},  {4119, 6, 0, false},  {4352, 6, 0, false},  {4358, 6, 0, false},
    {4364, 6, 0, false},  {4370, 6, 0, false},  {4376, 6, 0, false},  {4107, 8, 0, false},  {4960, 8, 0, false},
    {4984, 8, 0, false},  {4608, 16, 0, false}, {4624, 16, 0, false}, {4880, 16, 0, false}, {4896, 16, 0, false},
    {4933, 16, 0, false}, {4968, 16, 0, false}, {4992, 16, 0, false},
};
// Single-ID ranges (inclusive).
constexpr uint16_t kTransporterSingles[][2] = {{3584, 3602}};
// Each ID in these ranges is a group of one, unlike the rows above, where only the first ID is
// accepted.
constexpr uint16_t kEditorSingles[][2] = {
    {4106, 4106}, {4115, 4118}, {4125, 4153}, {4382, 4383}, {4640, 4647}, {4864, 4873}, {4912, 4922},
    {4928, 4932}, {4949, 4952}, {5008, 5009}, {5120, 5134}, {5136, 5137}, {5152, 5153}, {5376, 5376},
};

// Leaves `out` untouched when no row matches, so the caller can still fill it in for a single ID.
template <size_t N>
bool FindRow(const GroupRow (&rows)[N], uint32_t firstId, GroupRow& out) {
  for (const GroupRow& row : rows) {
    if (row.firstId != firstId) continue;
    out = row;
    return true;
  }
  return false;
}

template <size_t N>
bool InSingles(const uint16_t (&ranges)[N][2], uint32_t id) {
  for (const auto& range : ranges) {
    if (id >= range[0] && id <= range[1]) return true;
  }
  return false;
}

// The item value as an unsigned number in the base its prefix gives; false beyond 32 bits or unreadable.
bool ParseItemValue(const QString& text, uint32_t& out) {
  const QByteArray bytes = text.toLatin1();
  if (bytes.isEmpty()) return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good value.
  errno = 0;
  char* end = nullptr;
  // Base 0 follows the prefix: "256", "0x100" and "0400" all give 256.
  const unsigned long long value = std::strtoull(bytes.constData(), &end, 0);
  // An `end` still at the start means no digits were read. The minus sign needs its own test
  // because strtoull accepts it and wraps the result into the unsigned range.
  if (end == bytes.constData() || errno != 0 || value > 0xFFFFFFFFull || bytes.startsWith('-')) return false;
  out = uint32_t(value);
  return true;
}

}  // namespace

std::vector<TactoraControlGroup> LookupTactoraControlGroups(TactoraModuleKind kind, uint32_t firstId) {
  // Answered before the kind is looked at, so every module kind accepts 2; it names IDs 2 and 3 as
  // #1 and #2.
  if (firstId == 2) return {{2, 2, 0}};
  GroupRow row{};
  bool found = false;
  switch (kind) {
    case TactoraModuleKind::kFader: found = FindRow(kFaderGroups, firstId, row); break;
    case TactoraModuleKind::kMeter: found = FindRow(kMeterGroups, firstId, row); break;
    case TactoraModuleKind::kTransporter:
      found = FindRow(kTransporterGroups, firstId, row);
      // The row is built on the spot with a count of 1, which later makes the text show the bare
      // name without a number.
      if (!found && InSingles(kTransporterSingles, firstId)) row = {uint16_t(firstId), 1, 0, false}, found = true;
      break;
    case TactoraModuleKind::kEditor:
      found = FindRow(kEditorGroups, firstId, row);
      if (!found && InSingles(kEditorSingles, firstId)) row = {uint16_t(firstId), 1, 0, false}, found = true;
      break;
  }
  if (!found) return {};
  std::vector<TactoraControlGroup> groups{{row.firstId, row.idCount, row.numberOffset}};
  // The offset of 8 continues the numbering: 768 gives #1 to #8 on 768-775 and #9 to #16 on
  // 1024-1031.
  if (row.pairedAbove) groups.push_back({uint16_t(row.firstId + 256), 8, 8});
  return groups;
}

OrvTactoraPopupButton::OrvTactoraPopupButton(TactoraModuleKind kind, QWidget* parent, const String& itemText,
                                             QObject* receiver, const char* slot)
    : QToolButton(parent), kind_(kind) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setText(GetTextForControlId(-1));
  connect(this, &QToolButton::clicked, this, &OrvTactoraPopupButton::Clicked);
  // The slot arrives as text at run time, which only the string-based form of connect can take.
  if (receiver != nullptr && slot != nullptr) connect(this, SIGNAL(ControlSelected()), receiver, slot);
  // Must run before the minimum width is set, since it measures the names into widestItemPixels_.
  ParseItems(itemText);
  setMinimumWidth(GetCachedTextWidth(fontMetrics(), QStringLiteral(" #88")) + widestItemPixels_ +
                  kSelectorExtraWidthPixels);
}

void OrvTactoraPopupButton::ParseItems(const String& itemText) {
  const QString text = QString::fromUtf8(itemText.Cstr(), int(itemText.Length()));
  static const QRegularExpression kSeparators(QStringLiteral("[=\\t\\n]"));
  const QStringList tokens = text.split(kSeparators, Qt::SkipEmptyParts);
  // Tokens are taken in pairs and a last one without a partner is dropped. On a fader module "Main
  // = 256" stores the key 0x00100100: first ID 256, count 16, offset 0. A value that is unreadable
  // or not accepted by the kind adds no item, and the next pair is still read.
  for (qsizetype i = 0; i + 1 < tokens.size(); i += 2) {
    const QString name = tokens[i].trimmed();
    uint32_t value = 0;
    if (!ParseItemValue(tokens[i + 1].trimmed(), value)) continue;
    for (const TactoraControlGroup& group : LookupTactoraControlGroups(kind_, value)) PutItem(group.PackedKey(), name);
  }
}

void OrvTactoraPopupButton::PutItem(uint32_t key, const QString& name) {
  widestItemPixels_ = std::max(widestItemPixels_, GetCachedTextWidth(fontMetrics(), name));
  // Keys stay unique: a repeated group takes the newer name but keeps its place in the order.
  for (auto& item : items_) {
    if (item.first != key) continue;
    item.second = name;
    return;
  }
  items_.emplace_back(key, name);
}

QString OrvTactoraPopupButton::GetTextForControlId(int32_t id) const {
  if (id >= 0) {
    for (const auto& [key, name] : items_) {
      // Undoes PackedKey: the low 16 bits are the first ID, the next 8 the count, the top 8 the
      // offset.
      const TactoraControlGroup group{uint16_t(key & 0xFFFF), uint8_t((key >> 16) & 0xFF), uint8_t(key >> 24)};
      if (!group.Holds(id)) continue;
      if (group.idCount < 2) return name;
      // ID 1026 in the group {1024, 8, 8} gives 8 + 2 + 1, shown as "#11".
      return QStringLiteral("%1 #%2").arg(name).arg(group.numberOffset + (id - group.firstId) + 1);
    }
  }
  return tr("<Unassigned>");
}

// The ID is not checked against the items. One that no item holds is kept and written to messages,
// though the button reads "<Unassigned>".
void OrvTactoraPopupButton::SetControlId(int32_t id) {
  if (id == controlId_) return;
  controlId_ = id;
  setText(GetTextForControlId(id));
}

void OrvTactoraPopupButton::Clicked() {
  if (popup_ == nullptr) {
    popup_ = new OrvTactoraPopup(kind_, this);
    connect(popup_, &OrvTactoraPopup::ControlSelected, this, &OrvTactoraPopupButton::ControlSelectedSlot);
  }
  // The popup is reused between clicks, so the current ID and fresh counts are handed over before
  // it is shown again.
  popup_->SetSelectedId(controlId_);
  popup_->SetUsage(usageProvider_ ? usageProvider_() : TactoraUsageCounts());
  popup_->update();
  (void)ShowAndRaiseWindow(popup_);
  // Qt sends a focus-out event only to a widget that had the focus, and the popup relies on that
  // event to report a dismissal.
  popup_->setFocus();
}

void OrvTactoraPopupButton::ControlSelectedSlot(int32_t id) {
  if (popup_ != nullptr) popup_->hide();
  // A negative answer only closes the popup; the earlier choice stays.
  if (id < 0) return;
  SetControlId(id);
  // Sent after the ID is stored, so receivers can read it from GetControlId(). Picking the same ID
  // again is reported too.
  Q_EMIT ControlSelected();
}

int32_t OrvTactoraPopupButton::WriteValueToMessage(Message& message, const String& name) {
  return message.AppendInt32(name, controlId_);
}

int32_t OrvTactoraPopupButton::ReadValueFromMessage(const Message& message, const String& name, uint32_t index) {
  int32_t id = 0;
  // A failed read returns before the ID or the text is touched.
  if (message.ReadInt32(name, index, id) != 0) return -1;
  SetControlId(id);
  return 0;
}

uint32_t OrvTactoraPopupButton::GetValueTypeCode() const { return kInt32TypeCode; }

}  // namespace msgkit
