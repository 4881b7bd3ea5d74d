// PanoscapeGraphicsSceneNodeMenu.cpp — the speaker node context menu: node type, output, trim, trisets, links; its dialogs and answers.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvTriset.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvNumericMenu.h"
#include "qtsupport/OrvPopupMenu.h"
#include "space/IPanoscapeSceneHost.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/RenameRequest.h"

#include <QGraphicsView>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Choices from the node menu and its type submenu arrive in one slot,
// SpaceNodeContextMenuItemChosen, which is why these ids start far above 1 to 4, the values that
// stand for node types. Changes to the map follow one pattern here: copy the node, alter the copy
// and store it through the gateway between BeginEdit and EndEdit. Output and trim need a second
// answer, from a numeric menu or a dialog. Those answers find the node again by id, check the lock
// again and apply to the targets of that moment.
constexpr int kNodeDelete = 100000;
constexpr int kNodeOutput = 100001;
constexpr int kNodeRename = 100002;
constexpr int kNodeAddTriset = 100003;
constexpr int kNodeDeleteTriset = 100004;
constexpr int kNodeLink = 100005;
constexpr int kNodeUnlink = 100006;
constexpr int kNodeTrim = 100007;
constexpr float kMinTrim = -90.0f;
constexpr float kMaxTrim = 10.0f;

// Indexed by type minus one, so the order must follow the type values 1 to 4.
const char* const kNodeTypeNames[] = {"Speaker", "Virtual", "Derived", "Silent"};

// Accepts space nodes of whatever type, not just speakers. The kind test makes the cast valid, as
// MenuTargets returns an unselected item without looking at its kind.
std::vector<OrvSpaceNodeItem*> SpeakerNodes(const QList<QGraphicsItem*>& items) {
  std::vector<OrvSpaceNodeItem*> out;
  for (QGraphicsItem* item : items) {
    if (GetItemKind(item) == MapItemKind::kSpaceNode) out.push_back(static_cast<OrvSpaceNodeItem*>(item));
  }
  return out;
}

// Zero means that the nodes make up a triset and the out parameter can be used; callers treat
// other results as a refusal.
int32_t CollectTriset(const std::vector<OrvSpaceNodeItem*>& nodes, OrvTriset& triset, bool allowDerived) {
  std::vector<MapItem> items;
  for (const OrvSpaceNodeItem* node : nodes) items.push_back({static_cast<const OrvSpaceNode*>(node), node->GetId()});
  return CollectTrisetNodes(items, triset, allowDerived);
}

bool HasOutputType(int32_t type) {
  return type == int32_t(SpaceNodeType::kSpeaker) || type == int32_t(SpaceNodeType::kDerived);
}

}  // namespace

// The entries are enabled from two sources: output and trim look at the clicked node, while
// trisets, links and the plural wording look at the targets.
void PanoscapeGraphicsScene::ShowSpaceNodeContextMenu(OrvSpaceNodeItem* item) {
  const std::vector<OrvSpaceNodeItem*> targets = SpeakerNodes(MenuTargets(item, KindMask(MapItemKind::kSpaceNode)));
  auto* menu = new OrvPopupMenu(true, view_);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this, [this](int value1, int value2, int id, QAction*) {
    SpaceNodeContextMenuItemChosen(value1, value2, id);
  });
  auto* types = new OrvPopupMenu(false, menu);
  for (int32_t type = 1; type <= 4; ++type) {
    // The check mark shows the type of the clicked node, even when the targets have different
    // types.
    types->AddItem(tr(kNodeTypeNames[type - 1]), type, true, item->GetType() == type);
  }
  connect(types, &OrvPopupMenu::PopupMenuResult, this, [this](int value1, int value2, int id, QAction*) {
    SpaceNodeContextMenuItemChosen(value1, value2, id);
  });
  menu->InsertSubmenu(targets.size() < 2 ? tr("Set Node Type") : tr("Set Nodes Types"), types);
  const bool hasOutput = item->HasOutput();
  // Without a host there are no valid outputs, and the output menu would have nothing to offer.
  const bool outputs = host_ != nullptr && !host_->GetValidOutputs().empty();
  menu->AddItem(tr("Set Output") + QString(QChar(0x2026)), kNodeOutput, hasOutput && outputs);
  menu->AddItem(tr("Set Node Trim"), kNodeTrim, hasOutput);
  menu->AddItem(tr("Rename Node"), kNodeRename);
  menu->addSeparator();
  OrvTriset triset;
  // Derived nodes are refused for a new triset but accepted below when looking for one to delete.
  menu->AddItem(tr("Add Triset"), kNodeAddTriset, CollectTriset(targets, triset, false) == 0);
  menu->addSeparator();
  // The order matters: CollectTriset fills the triset that FindTrisetWithNodes then reads.
  const bool existing = CollectTriset(targets, triset, true) == 0 && FindTrisetWithNodes(triset) >= 0;
  menu->AddItem(tr("Delete Triset"), kNodeDeleteTriset, existing);
  menu->addSeparator();
  const auto isVirtualOrDerived = [](const OrvSpaceNodeItem* n) {
    return n->GetType() == int32_t(SpaceNodeType::kVirtual) || n->GetType() == int32_t(SpaceNodeType::kDerived);
  };
  // A link needs two sides, so the targets must include a virtual or derived node and also one
  // that is neither. One virtual node with a speaker qualifies; two virtual nodes do not.
  const bool linkable = std::any_of(targets.begin(), targets.end(), isVirtualOrDerived) &&
                        !std::all_of(targets.begin(), targets.end(), isVirtualOrDerived);
  menu->AddItem(tr("Link Virtual/Derived Nodes"), kNodeLink, linkable);
  // One target at either end of one link is enough.
  const bool linked = std::any_of(targets.begin(), targets.end(), [this](const OrvSpaceNodeItem* n) {
    return std::any_of(links_.begin(), links_.end(), [n](const auto& entry) {
      return entry.second->GetSourceNodeId() == n->GetId() || entry.second->GetTarget() == n->GetId();
    });
  });
  menu->AddItem(tr("Unlink Virtual/Derived Nodes"), kNodeUnlink, linked);
  menu->addSeparator();
  menu->AddItem(targets.size() < 2 ? tr("Delete Node") : tr("Delete Nodes"), kNodeDelete);
  menu->Go(int(MapItemKind::kSpaceNode), item->GetId());
}

// Removes the links that end at the node, then those that start from it. It opens no edit of its
// own, so call it between BeginEdit and EndEdit as both callers do.
void PanoscapeGraphicsScene::RemoveLinksOf(int32_t nodeId) {
  IAutomationUpdateGateway* gateway = Automation();
  for (const bool to : {true, false}) {
    for (const auto& [key, link] : links_) {
      // A link is stored under its source node, so the source id is passed even when the match was
      // on the target. The null link stands for removal.
      if ((to ? link->GetTarget() : link->GetSourceNodeId()) == nodeId) {
        (void)StoreSpaceLink(gateway, panoscapeId_, link->GetSourceNodeId(), link->GetId(), nullptr);
      }
    }
  }
}

// The cases leave with return and not break, because the code after the switch changes the node
// type.
void PanoscapeGraphicsScene::SpaceNodeContextMenuItemChosen(int echo, int nodeId, int id) {
  (void)echo;
  OrvSpaceNodeItem* item = FindNode(nodeId);
  // The menu was open for a while: the node may be gone or the map locked since.
  if (id < 0 || item == nullptr || panoscapeId_ < 0 || !IsMapEditable()) return;
  const QList<QGraphicsItem*> list = MenuTargets(item, KindMask(MapItemKind::kSpaceNode));
  const std::vector<OrvSpaceNodeItem*> targets = SpeakerNodes(list);
  IAutomationUpdateGateway* gateway = Automation();
  switch (id) {
    case kNodeDelete:
      DeleteItems(list);
      return;
    case kNodeOutput:
      ShowOutputMenu(item);
      return;
    case kNodeRename: {
      OrvInputDialog* dialog = AskForNewName(view_, QString::fromUtf8(item->GetName().Cstr()), list,
                                             int32_t(MapItemKind::kSpaceNode), tr("SpaceNode"), tr("SpaceNodes"),
                                             nullptr, nullptr);
      if (dialog != nullptr) {
        connect(dialog, &OrvInputDialog::OptionChosen, this, &PanoscapeGraphicsScene::RenameComplete);
      }
      return;
    }
    case kNodeAddTriset:
    case kNodeDeleteTriset: {
      OrvTriset triset;
      // Tested again with the same strictness as in the menu, since the selection may have changed
      // while it was open.
      if (CollectTriset(targets, triset, id == kNodeDeleteTriset) != 0) return;
      if (id == kNodeAddTriset) {
        BeginEdit("Insert Triset");
        if (IsNewTrisetValid(triset)) (void)StoreTriset(gateway, panoscapeId_, -1, &triset);
      } else {
        BeginEdit("Delete Triset");
        for (const auto& [trisetId, existing] : trisets_) {
          // Sharing three nodes means having the same corners, in whatever order they are listed.
          if (existing->CountSharedNodes(triset) == 3) (void)StoreTriset(gateway, panoscapeId_, trisetId, nullptr);
        }
      }
      EndEdit();
      return;
    }
    case kNodeLink: {
      // Targets are sorted into link ends: virtual and derived nodes are sources, speakers are
      // targets. Silent nodes land in neither list.
      std::vector<int32_t> speakers;
      std::vector<int32_t> sources;
      for (const OrvSpaceNodeItem* node : targets) {
        if (node->GetType() == int32_t(SpaceNodeType::kSpeaker)) speakers.push_back(node->GetId());
        const bool derived = node->GetType() == int32_t(SpaceNodeType::kDerived);
        if (node->GetType() == int32_t(SpaceNodeType::kVirtual) || derived) sources.push_back(node->GetId());
      }
      BeginEdit("Link Nodes");
      for (auto v = sources.rbegin(); v != sources.rend(); ++v) {
        const OrvSpaceNodeItem* source = FindNode(*v);
        if (source == nullptr) continue;
        for (auto s = speakers.rbegin(); s != speakers.rend(); ++s) {
          // Pairs that are linked already are passed over, so repeating the command adds nothing.
          // Two virtual nodes and three speakers with one existing link give five new links.
          if (IsLinkBetween(*v, *s)) continue;
          OrvSpaceLink link;
          // The link type follows the source: 1 for a derived node, 0 for a virtual one.
          link.SetType(source->GetType() == int32_t(SpaceNodeType::kDerived) ? 1 : 0);
          link.SetTarget(*s);
          (void)StoreSpaceLink(gateway, panoscapeId_, *v, -1, &link);
        }
      }
      EndEdit();
      return;
    }
    case kNodeUnlink:
      BeginEdit("Unlink Nodes");
      for (const OrvSpaceNodeItem* node : targets) RemoveLinksOf(node->GetId());
      EndEdit();
      return;
    case kNodeTrim: {
      // The dialog starts with the clicked node's trim, but the answer is applied to the targets
      // of the menu.
      auto* dialog = new OrvInputDialog(true, tr("Set Node Trim Level"),
                                        tr("Please enter a new trim level for this node."), item->GetAttenuationText(),
                                        view_);
      dialog->setModal(false);
      connect(dialog, &OrvInputDialog::OptionChosen, this, &PanoscapeGraphicsScene::SetAttenuationComplete);
      dialog->Go(0, nodeId, MessageRef());
      return;
    }
    default:
      break;
  }
  // Any other id sets the node type; only 1 to 4 are types.
  BeginEdit("Set Node Type");
  if (id >= 1 && id <= 4) {
    int32_t last = -1;
    for (const OrvSpaceNodeItem* node : targets) {
      // A node that has the type already is left alone, which also spares its links and trisets.
      if (node->GetType() == id) continue;
      OrvSpaceNode changed(*node);
      changed.SetType(id);
      // An output is looked for when the new type needs one and the node has none; an existing
      // output is kept.
      if (HasOutputType(id) && changed.GetOutput() < 0) {
        // Each node searches above the previous one's output, so no two get the same.
        const int16_t output = FindFreeOutput(int16_t(last + 1));
        changed.SetOutput(output);
        last = output;
      }
      (void)StoreSpaceNode(gateway, panoscapeId_, node->GetId(), &changed);
      // The links go because both their direction and their type were chosen from the old node
      // type.
      RemoveLinksOf(node->GetId());
      // Add Triset refuses derived nodes, so a node that becomes derived must also leave the
      // trisets it was a corner of.
      if (id == int32_t(SpaceNodeType::kDerived)) {
        for (const auto& [trisetId, triset] : trisets_) {
          for (uint32_t i = 0; i < 3; ++i) {
            if (triset->GetNodeID(i) != node->GetId()) continue;
            (void)StoreTriset(gateway, panoscapeId_, trisetId, nullptr);
            // One matching corner settles it; going on could remove the same triset twice.
            break;
          }
        }
      }
    }
  }
  EndEdit();
}

// Outputs are stored from 0 but shown from 1. With valid outputs 0, 1 and 4 the menu lists 1, 2
// and 5, and a node on output 4 has row 2 preselected.
void PanoscapeGraphicsScene::ShowOutputMenu(OrvSpaceNodeItem* item) {
  outputChoices_.RemoveAllItems();
  int32_t preselected = -1;
  const std::span<const int16_t> valid = host_ != nullptr ? host_->GetValidOutputs() : std::span<const int16_t>();
  for (const int16_t output : valid) {
    // The row is taken before the append, when the item count equals the index the new entry will
    // get.
    if (output == item->GetOutput()) preselected = int32_t(outputChoices_.GetNumItems());
    (void)outputChoices_.AppendItem(int32_t(output) + 1);
  }
  if (outputChoices_.IsEmpty()) return;
  delete outputMenu_.data();
  // The id is kept instead of the item, which may be gone by the time a row is picked.
  outputMenuNodeId_ = item->GetId();
  // The menu counts rows, not outputs. NodeOutputSelected turns the row back into an output
  // through outputChoices_, so the list must not change while the menu is open.
  outputMenu_ = new OrvNumericMenu(0, int32_t(outputChoices_.GetNumItems()) - 1, false, view_, &outputChoices_);
  connect(outputMenu_, &OrvNumericMenu::NumberSelected, this, &PanoscapeGraphicsScene::NodeOutputSelected);
  outputMenu_->PopupAtCursor(preselected);
}

void PanoscapeGraphicsScene::NodeOutputSelected(int index) {
  // The menu is the sender of the signal being handled, so it must outlive this call; deleteLater
  // postpones its end to the event loop. The pointer is cleared at once so that a new menu starts
  // fresh.
  if (outputMenu_ != nullptr) outputMenu_->deleteLater();
  outputMenu_ = nullptr;
  OrvSpaceNodeItem* item = FindNode(outputMenuNodeId_);
  // A negative index means nothing was picked, and it has to be ruled out before the cast to
  // unsigned.
  if (index < 0 || item == nullptr || uint32_t(index) >= outputChoices_.GetNumItems() || panoscapeId_ < 0 ||
      !IsMapEditable()) {
    return;
  }
  // Undoes the shift by one: row 2 of the list 1, 2, 5 holds 5, which is output 4.
  const int16_t output = int16_t(outputChoices_[uint32_t(index)] - 1);
  BeginEdit("Set Node Output");
  for (const OrvSpaceNodeItem* node : SpeakerNodes(MenuTargets(item, KindMask(MapItemKind::kSpaceNode)))) {
    if (node->GetOutput() == output) continue;
    OrvSpaceNode changed(*node);
    changed.SetOutput(output);
    (void)StoreSpaceNode(Automation(), panoscapeId_, node->GetId(), &changed);
  }
  EndEdit();
}

void PanoscapeGraphicsScene::SetAttenuationComplete(int accepted, const QString& text, const MessageRef& request,
                                                    int unused, int nodeId) {
  (void)request;
  (void)unused;
  OrvSpaceNodeItem* item = FindNode(nodeId);
  if (accepted == 0 || item == nullptr || panoscapeId_ < 0 || !IsMapEditable()) return;
  const QString trimmed = text.trimmed();
  const std::string typed = trimmed.toStdString();
  // Text without a leading number reads as 0, and a unit after the number is ignored.
  float value = std::strtof(typed.c_str(), nullptr);
  if (!std::isfinite(value)) value = 0.0f;
  // A trim is typed as an attenuation: 6 means -6 dB, +6 means +6 dB.
  if (value > 0.0f && !trimmed.startsWith(QLatin1Char('+'))) value = -value;
  // The limits apply after the sign is settled. "50" becomes -50; clamping first would have cut it
  // to 10 and then made it -10. "+20" ends at 10 and "120" at -90.
  value = std::clamp(value, kMinTrim, kMaxTrim);
  BeginEdit("Set Node Trim");
  for (const OrvSpaceNodeItem* node : SpeakerNodes(MenuTargets(item, KindMask(MapItemKind::kSpaceNode)))) {
    // Nodes that have this trim already are not stored again.
    if (node->GetAttenuation() == value) continue;
    OrvSpaceNode changed(*node);
    changed.SetAttenuation(value);
    (void)StoreSpaceNode(Automation(), panoscapeId_, node->GetId(), &changed);
  }
  EndEdit();
}

}  // namespace msgkit
