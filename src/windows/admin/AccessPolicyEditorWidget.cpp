// AccessPolicyEditorWidget.cpp — building the privilege grid, showing a policy, and writing edits back.
#include "windows/admin/AccessPolicyEditorWidget.h"

#include "controlpoints/IAccessPolicyProvider.h"
#include "db/OrvAccessPolicyHeader.h"
#include "msgkit/util/StringTokenizer.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/OrvLineEdit.h"
#include "windows/admin/AccessPolicyCheckBoxWidget.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string>

namespace msgkit {

namespace {

// Edits one access policy through a grid of check boxes and rule fields. Choosing a policy
// subscribes to its header and data nodes; NodeDataUpdated turns the header into the lock state
// and the data into working_, the box states and the field texts. A click or a field edit goes the
// other way: SavePolicyDataToMessage applies the widgets to a copy of working_, and the result is
// written to the data node as one batch. Both node paths are built from policyId_, so the order in
// which it changes matters.
constexpr const char* kApePoliciesFolder = "default/policies/";
constexpr const char* kApeDataChild = "/apdata";

// The privileges in the order the editor lays them out; only the last of the plain
// ones spans both columns.
constexpr int32_t kApeCreationOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                         14, 15, 16, 17, 18, 19, 20, 35, 21, 36, 0,  22, 23,
                                         24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
constexpr int32_t kApeSpanningPrivilege = static_cast<int32_t>(Privilege::kRecallByDoubleClick);
// A privilege left out of the list would get no box, and its bits and rule could then not be
// edited here.
static_assert(sizeof(kApeCreationOrder) / sizeof(kApeCreationOrder[0]) == kNumPrivileges);

// Names the translation context explicitly, because free functions in this file have no tr() of
// their own.
QString ApeText(const char* text) { return QCoreApplication::translate("AccessPolicyEditorWidget", text); }

// A value read from a part that is neither a name nor a number: what a mistyped
// control-point token gives.
bool HoldsUnreadValue(const IndexedBlockAddressSet& set) {
  for (uint32_t i = 0; i < set.GetNumComponents(); ++i) {
    const Queue<IndexRange>& ranges = set.GetComponents()[i].GetRanges();
    for (uint32_t j = 0; j < ranges.GetNumItems(); ++j) {
      if (ranges[j].GetFirst() == -1 || ranges[j].GetLast() == -1) return true;
    }
  }
  return false;
}

// Adds an object-number token ("1-3,7") to the rule's one component set; a token that
// names no object (or a negative one) is dropped. -1 on out of memory.
int32_t AddObjectToken(OrvAccessPolicyData::RuleList& rule, const String& token) {
  IndexRangeSet parsed;
  if (parsed.SetFromString(token, false) != 0) return -1;
  // Returning 0 for a dropped token lets the caller go on with the rest of the field; -1 would
  // abandon the whole save.
  if (parsed.IsEmpty() || parsed.HasNegativeRange()) return 0;
  // The set and its component come with the first token that counts: an empty component
  // would match every object.
  if (rule.GetNumItems() != 1) {
    rule.RemoveAllItems();
    if (rule.AppendItem(IndexedBlockAddressSet()) != 0) return -1;
  }
  Queue<IndexRangeSet>& components = rule[0].GetComponents();
  if (components.GetNumItems() != 1) {
    components.RemoveAllItems();
    if (components.AppendItem(IndexRangeSet()) != 0) return -1;
    // The first token is copied in and later ones are merged, so "1-3 7" ends as one component
    // holding 1-3 and 7.
    return CopyIndexRangeSet(parsed, components[0]);
  }
  return components[0].UnionWith(parsed);
}

// Adds a control-point token ("1-8 3") as one more address set, one-based; a token that
// does not read is dropped. -1 on out of memory.
int32_t AddAddressToken(OrvAccessPolicyData::RuleList& rule, const String& token) {
  IndexedBlockAddressSet set;
  if (set.SetFromString(token, true) != 0) return -1;
  if (set.GetNumComponents() == 0 || HoldsUnreadValue(set)) return 0;
  // Empty components at the end are trimmed, but the first is kept so that the set never ends up
  // with none.
  Queue<IndexRangeSet>& components = set.GetComponents();
  while (components.GetNumItems() > 1 && components.Tail().IsEmpty()) (void)components.RemoveItemAt(components.GetNumItems() - 1);
  return rule.AppendItem(set);
}

}  // namespace

AccessPolicyEditorWidget::AccessPolicyEditorWidget(IAutomationUpdateGateway* gateway, QWidget* parent)
    : QWidget(parent), IAutomationSubscriber(gateway) {
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setWidgetResizable(true);
  // The frame starts without a parent; setWidget below hands it to the scroll area, which then
  // owns it.
  frame_ = NewSunkenPanelFrame(nullptr);
  grid_ = new QGridLayout(frame_);
  grid_->setContentsMargins(5, 5, 5, 5);
  grid_->setSpacing(3);
  scrollArea_->setWidget(frame_);
  layout->addWidget(scrollArea_);
  // This order fixes both the grid layout and the order of boxes_, on which the Shift-click
  // pairing depends.
  for (const int32_t id : kApeCreationOrder) {
    const char* label = GetPrivilegeText(id);
    AddCheckBox(id, label, GetPrivilegeRuleKind(id), id == kApeSpanningPrivilege);
  }
}

AccessPolicyEditorWidget::~AccessPolicyEditorWidget() = default;

int32_t AccessPolicyEditorWidget::SaveState(Message&) const { return 0; }

int32_t AccessPolicyEditorWidget::RestoreState(const Message&) { return 0; }

// Places a box, and its field if it has one, at the next free cell, held in gridRow_ and
// gridColumn_. The grid is two columns wide: a box with a field fills a row, while plain boxes
// pair up. The field must be created first because the box takes it in its constructor.
void AccessPolicyEditorWidget::AddCheckBox(int32_t privilegeId, const char* label, PrivilegeRuleKind kind, bool span) {
  OrvLineEdit* field = kind != PrivilegeRuleKind::kNone ? new OrvLineEdit(frame_) : nullptr;
  AccessPolicyCheckBoxWidget* box = new AccessPolicyCheckBoxWidget(privilegeId, kind, field, ApeText(label), frame_);
  connect(box, &QCheckBox::clicked, this, &AccessPolicyEditorWidget::CheckBoxClicked);
  // A box with a rule field starts its own row.
  if (field != nullptr && gridColumn_ > 0) {
    ++gridRow_;
    gridColumn_ = 0;
  }
  // Spanning needs an empty row. If column 0 is already taken, the box goes into the single cell
  // that is left.
  if (span && field == nullptr && gridColumn_ == 0) {
    grid_->addWidget(box, gridRow_, 0, 1, 2);
    ++gridRow_;
  } else {
    grid_->addWidget(box, gridRow_, gridColumn_);
    ++gridColumn_;
  }
  boxes_.push_back(box);
  if (field != nullptr) {
    connect(field, &OrvLineEdit::TextUpdated, this, &AccessPolicyEditorWidget::AccessPolicyStateChangedLocally);
    grid_->addWidget(field, gridRow_, gridColumn_);
    ++gridColumn_;
  }
  if (gridColumn_ > 1) {
    ++gridRow_;
    gridColumn_ = 0;
  }
}

AccessPolicyCheckBoxWidget* AccessPolicyEditorWidget::GetCheckBox(int32_t privilegeId) const {
  for (AccessPolicyCheckBoxWidget* box : boxes_) {
    if (box->GetPrivilegeID() == privilegeId) return box;
  }
  return nullptr;
}

IAutomationUpdateGateway* AccessPolicyEditorWidget::Gateway() const {
  IAutomationUpdateGateway* gateway = GetGateway();
  // Callers use the result without a null check, so either the editor's own gateway or the default
  // one must exist.
  return gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway();
}

String AccessPolicyEditorWidget::HeaderPath() const {
  return String(kApePoliciesFolder) + String(std::to_string(policyId_).c_str());
}

String AccessPolicyEditorWidget::DataPath() const { return HeaderPath() + kApeDataChild; }

void AccessPolicyEditorWidget::SelectedAccessPoliciesChanged(const OrvTableSelection& selection) {
  // An empty or multiple selection leaves -1, which hides the editor.
  int32_t id = -1;
  if (selection.GetNumItems() == 1) (void)selection.GetKeyAt(0, id);
  SetAccessPolicyID(id);
}

void AccessPolicyEditorWidget::SetAccessPolicyID(int32_t id) {
  if (id == policyId_) return;
  IAutomationUpdateGateway* gateway = Gateway();
  if (policyId_ >= 0) {
    (void)gateway->UnsubscribeFromNodes(HeaderPath(), ConstQueryFilterRef(), this);  // not subscribed: nothing to end
    (void)gateway->UnsubscribeFromNodes(DataPath(), ConstQueryFilterRef(), this);
  }
  // Change the id only after unsubscribing, since HeaderPath and DataPath would otherwise name the
  // new policy's nodes and leave the old subscriptions in place.
  policyId_ = id;
  if (id < 0) {
    hide();
    return;
  }
  // A failed subscription shows an empty policy; the connection change retries nothing.
  (void)gateway->SubscribeToNodes(HeaderPath(), ConstQueryFilterRef(), this, false);
  (void)gateway->SubscribeToNodes(DataPath(), ConstQueryFilterRef(), this, false);
  // The edit permission is checked per policy, so it has to be worked out again for the new id.
  UpdateEnabledState();
  show();
}

void AccessPolicyEditorWidget::SetLocked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  UpdateEnabledState();
}

void AccessPolicyEditorWidget::UpdateEnabledState() {
  IAutomationUpdateGateway* gateway = Gateway();
  const bool enabled = !locked_ && gateway->IsConnected() &&
                       CheckPermissionForIndex(*gateway, static_cast<int32_t>(Privilege::kEditAccessPolicies), policyId_);
  for (AccessPolicyCheckBoxWidget* box : boxes_) {
    box->setEnabled(enabled);
    if (box->GetRuleField() != nullptr) box->GetRuleField()->setEnabled(enabled);
  }
}

void AccessPolicyEditorWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  if (policyId_ < 0) return;
  // Comparing with the current policy's paths drops a late update for a policy that is no longer
  // shown.
  if (path == HeaderPath()) {
    if (!data) return;  // a removed header changes nothing
    OrvAccessPolicyHeader header;
    if (header.SetFromMessage(*data) != 0) return;
    SetLocked(header.IsLocked());
    return;
  }
  if (path == DataPath()) {
    if (data) {
      UpdateFromPolicyData(*data);
    } else {
      // A removed data node is handled as an empty message, so the previous marks and rules do not
      // linger.
      UpdateFromPolicyData(Message());
    }
  }
}

void AccessPolicyEditorWidget::UpdateFromPolicyData(const Message& data) {
  working_ = OrvAccessPolicyData();
  (void)working_.SetFromMessage(data);  // what did not read stays empty
  for (AccessPolicyCheckBoxWidget* box : boxes_) {
    const uint32_t id = static_cast<uint32_t>(box->GetPrivilegeID());
    // Grant is tested first, so a privilege with both bits set shows as checked, and the next save
    // clears its deny bit. Setting the state from code does not emit clicked, so a server update
    // does not start a write through the boxes.
    box->setCheckState(working_.Grants(id)   ? Qt::Checked
                       : working_.Denies(id) ? Qt::Unchecked
                                             : Qt::PartiallyChecked);
    OrvLineEdit* field = box->GetRuleField();
    if (field == nullptr) continue;
    QString text;
    const OrvAccessPolicyData::RuleList* rule = working_.GetRules().GetValuePointer(id);
    // Must agree with the base used when the text is parsed on save, or addresses would shift by
    // one with each load and save.
    const bool oneBased = box->GetRuleKind() == PrivilegeRuleKind::kControlPointAddresses;
    for (uint32_t i = 0; rule != nullptr && i < rule->GetNumItems(); ++i) {
      const String setText = (*rule)[i].ToString(true, oneBased);
      if (setText.Length() == 0) continue;
      // The separator matches the split on save: the sets "1-8 3" and "9" show as "1-8 3; 9" and
      // are divided again at the semicolon.
      if (!text.isEmpty()) text += QStringLiteral("; ");
      text += QString::fromUtf8(setText.Cstr(), int(setText.Length()));
    }
    field->setText(text);
  }
}

int32_t AccessPolicyEditorWidget::SavePolicyDataToMessage(Message& out) const {
  // Starting from a copy keeps working_ as last reported and carries over whatever the policy
  // holds that has no widget here.
  OrvAccessPolicyData copy(working_);
  for (const AccessPolicyCheckBoxWidget* box : boxes_) {
    const uint32_t id = static_cast<uint32_t>(box->GetPrivilegeID());
    const Qt::CheckState state = box->checkState();
    // Partially checked matches neither test, so both bits are cleared.
    copy.SetGrant(id, state == Qt::Checked);
    copy.SetDeny(id, state == Qt::Unchecked);
    (void)copy.GetRules().RemoveEntry(id);  // none: nothing to remove
    const OrvLineEdit* field = box->GetRuleField();
    if (field == nullptr) continue;
    const bool objects = box->GetRuleKind() == PrivilegeRuleKind::kObjectIds;
    const QByteArray text = field->text().trimmed().toLower().toUtf8();
    // A space separates object tokens but lies inside an address token: "1-3 7;9" is three object
    // tokens, whereas "1-8 3;9" is two address tokens.
    StringTokenizer tokens(text.constData(), objects ? "; " : ";");
    OrvAccessPolicyData::RuleList* rule = nullptr;
    for (const char* token = tokens.GetNextToken(); token != nullptr; token = tokens.GetNextToken()) {
      if (rule == nullptr) {
        // The entry is made at the first token, so a blank field leaves the privilege with no rule
        // at all.
        rule = copy.GetRules().GetOrPut(id);
        if (rule == nullptr) return -1;
      }
      const String tokenText(token);
      if ((objects ? AddObjectToken(*rule, tokenText) : AddAddressToken(*rule, tokenText)) != 0) return -1;
    }
  }
  return copy.SaveToMessage(out);
}

void AccessPolicyEditorWidget::AccessPolicyStateChangedLocally() {
  if (policyId_ < 0) return;
  MessageRef data = ObtainMessageFromPool(0);
  // If building the message fails, nothing is written, so a partly built policy cannot replace the
  // stored one.
  if (!data || SavePolicyDataToMessage(*data) != 0) return;
  IAutomationUpdateGateway* gateway = Gateway();
  const QByteArray title = ApeText("Modify Access Policy").toUtf8();
  gateway->BeginBatch(title.constData());
  // The message holds the whole policy, not just the change. The batch is ended whatever this
  // returns, to keep begin and end paired.
  const int32_t set = gateway->SetNodeData(DataPath(), data, 0, nullptr, nullptr);
  const int32_t ended = gateway->EndBatch();
  (void)set;  // a gateway that is down refuses both; the boxes stay as the server has them
  (void)ended;
}

void AccessPolicyEditorWidget::CheckBoxClicked() {
  // sender() is set only while a signal is being delivered, so calling this slot directly does
  // nothing.
  AccessPolicyCheckBoxWidget* clicked = qobject_cast<AccessPolicyCheckBoxWidget*>(sender());
  if (clicked == nullptr) return;
  const Qt::CheckState state = clicked->checkState();
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  const uint32_t modifiers = provider != nullptr ? provider->GetControlChangeModifiers() : 0;
  // Ctrl is tested first and wins when Shift is held too. The clicked box already has its new
  // state, which is copied to every box; those calls emit no clicked signal, so a single write
  // follows.
  if ((modifiers & kModifierCtrl) != 0) {
    for (AccessPolicyCheckBoxWidget* box : boxes_) box->setCheckState(state);
  } else if ((modifiers & kModifierShift) != 0) {
    // Partners are neighbours in creation order: 0 and 1, 2 and 3, ...; the last is alone.
    for (size_t i = 0; i < boxes_.size(); ++i) {
      if (boxes_[i] != clicked) continue;
      // Flipping the lowest bit swaps neighbours: 4 gives 5 and 5 gives 4. Positions count, not
      // privilege ids, so 35 at position 20 pairs with 21 at position 21. For the last box, 36
      // gives 37, which the bounds check rejects.
      const size_t partner = i ^ 1u;
      if (partner < boxes_.size()) boxes_[partner]->setCheckState(state);
      break;
    }
  }
  AccessPolicyStateChangedLocally();
}

}  // namespace msgkit
