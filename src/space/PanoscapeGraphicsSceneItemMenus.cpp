// PanoscapeGraphicsSceneItemMenus.cpp — the triset, link and picture context menus, their dialogs and answers.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvSpaceLink.h"
#include "db/OrvSpacePic.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvPopupMenu.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrisetItem.h"
#include "space/RenameRequest.h"

#include <QGraphicsView>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// The three menus share these ids with different meanings, so a chosen id makes sense only in the
// slot of the menu it came from.
constexpr int kItemDelete = 100000;
constexpr int kItemRename = 100001;  // the picture menu's lock entry
constexpr int kItemValue = 100002;   // link weight or gain, picture display priority
constexpr int kPictureDuplicate = 100003;
// Locked and unlocked pictures count as one kind when the targets of a picture menu are gathered.
constexpr uint32_t kPictureKinds = KindMask(MapItemKind::kLockedPicture) | KindMask(MapItemKind::kUnlockedPicture);

// The two numbers given to Go come back as the slot's first two arguments, followed by the chosen
// entry's id. With the scene as the connection's context object, Qt drops the connection when the
// scene is destroyed.
template <typename Slot>
OrvPopupMenu* NewMenu(PanoscapeGraphicsScene* scene, QWidget* parent, Slot slot) {
  auto* menu = new OrvPopupMenu(true, parent);
  QObject::connect(menu, &OrvPopupMenu::PopupMenuResult, scene,
                   [scene, slot](int value1, int value2, int id, QAction*) { (scene->*slot)(value1, value2, id); });
  return menu;
}

// The decimal integer at the start of the trimmed text; 0 when none.
int32_t LeadingInteger(const QString& text) {
  // " 25 px" gives 25 and "abc" gives 0. strtoll saturates on overflow and the clamp narrows to 32
  // bits, so "9999999999" gives 2147483647.
  const std::string typed = text.trimmed().toStdString();
  const long long value = std::strtoll(typed.c_str(), nullptr, 10);
  return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- Trisets ----

void PanoscapeGraphicsScene::ShowTrisetContextMenu(OrvTrisetItem* item) {
  // The targets only decide between singular and plural here; they are gathered again once an
  // entry is chosen.
  const QList<QGraphicsItem*> targets = MenuTargets(item, KindMask(MapItemKind::kTriset));
  OrvPopupMenu* menu = NewMenu(this, view_, &PanoscapeGraphicsScene::TrisetContextMenuItemChosen);
  menu->AddItem(tr("Rename Triset"), kItemRename);
  menu->addSeparator();
  menu->AddItem(targets.size() < 2 ? tr("Delete Triset") : tr("Delete Trisets"), kItemDelete);
  menu->Go(int(MapItemKind::kTriset), item->GetId());
}

void PanoscapeGraphicsScene::TrisetContextMenuItemChosen(int echo, int trisetId, int id) {
  (void)echo;
  // The item is looked up by id because it may have been deleted while the menu was open. A
  // negative id means that no entry was chosen.
  OrvTrisetItem* item = FindTriset(trisetId);
  if (id < 0 || item == nullptr || panoscapeId_ < 0 || !IsMapEditable()) return;
  const QList<QGraphicsItem*> targets = MenuTargets(item, KindMask(MapItemKind::kTriset));
  if (id == kItemDelete) {
    DeleteItems(targets);
  } else if (id == kItemRename) {
    OrvInputDialog* dialog = AskForNewName(view_, QString::fromUtf8(item->GetName().Cstr()), targets,
                                           int32_t(MapItemKind::kTriset), tr("Triset"), tr("Trisets"), nullptr,
                                           nullptr);
    // Without a dialog there is no answer to wait for. Otherwise RenameComplete does the actual
    // renaming.
    if (dialog != nullptr) {
      connect(dialog, &OrvInputDialog::OptionChosen, this, &PanoscapeGraphicsScene::RenameComplete);
    }
  }
}

// ---- Links ----

void PanoscapeGraphicsScene::ShowSpaceLinkContextMenu(OrvSpaceLinkItem* item) {
  const QList<QGraphicsItem*> targets = MenuTargets(item, KindMask(MapItemKind::kLink));
  OrvPopupMenu* menu = NewMenu(this, view_, &PanoscapeGraphicsScene::SpaceLinkContextMenuItemChosen);
  // A nonzero type marks a derived link, whose value is edited as a gain; other links are edited
  // as a plain weight.
  menu->AddItem(item->GetType() != 0 ? tr("Set Derived Link Gain") : tr("Set Virtual Link Weight"), kItemValue);
  menu->AddItem(tr("Rename Link"), kItemRename);
  menu->addSeparator();
  menu->AddItem(targets.size() < 2 ? tr("Delete Link") : tr("Delete Links"), kItemDelete);
  // A link is found by its source node id and its own id together, so the menu carries both.
  menu->Go(item->GetSourceNodeId(), item->GetId());
}

void PanoscapeGraphicsScene::SpaceLinkContextMenuItemChosen(int sourceId, int linkId, int id) {
  OrvSpaceLinkItem* item = FindLinkFromTo(sourceId, linkId);
  if (id < 0 || item == nullptr || panoscapeId_ < 0 || !IsMapEditable()) return;
  const QList<QGraphicsItem*> targets = MenuTargets(item, KindMask(MapItemKind::kLink));
  switch (id) {
    case kItemDelete:
      DeleteItems(targets);
      break;
    case kItemRename: {
      OrvInputDialog* dialog = AskForNewName(view_, QString::fromUtf8(item->GetName().Cstr()), targets,
                                             int32_t(MapItemKind::kLink), tr("Link"), tr("Links"), nullptr, nullptr);
      if (dialog != nullptr) {
        connect(dialog, &OrvInputDialog::OptionChosen, this, &PanoscapeGraphicsScene::RenameComplete);
      }
      break;
    }
    // Unlike delete and rename, this acts on the clicked link alone and ignores the other targets.
    case kItemValue: {
      const bool derived = item->GetType() != 0;
      auto* dialog = derived ? new OrvInputDialog(true, tr("Set Derived Link Weight"),
                                                  tr("Please enter a new gain for this derived link"),
                                                  item->GetWeightDecibelText(), view_)
                             : new OrvInputDialog(true, tr("Set Virtual Link Weight"),
                                                  tr("Please enter a new weight for this virtual link"),
                                                  item->GetWeightText(), view_);
      // The dialog is not modal, so the scene can change before it is answered;
      // SetLinkWeightComplete therefore finds the link again from the two ids passed to Go.
      dialog->setModal(false);
      connect(dialog, &OrvInputDialog::OptionChosen, this, &PanoscapeGraphicsScene::SetLinkWeightComplete);
      dialog->Go(sourceId, linkId, MessageRef());
      break;
    }
    default:
      break;
  }
}

void PanoscapeGraphicsScene::SetLinkWeightComplete(int accepted, const QString& text, const MessageRef& request,
                                                   int sourceId, int linkId) {
  (void)request;
  const OrvSpaceLinkItem* item = FindLinkFromTo(sourceId, linkId);
  if (accepted == 0 || item == nullptr || panoscapeId_ < 0 || !IsMapEditable()) return;
  const std::string typed = text.toStdString();
  OrvSpaceLink link(*item);
  // The parser must match the text the dialog was filled with: decibels for a derived link, a
  // plain weight otherwise.
  link.SetWeight(item->GetType() != 0 ? ParseLinkWeightDecibels(typed) : ParseLinkWeight(typed));
  BeginEdit("Set Link Weight");
  (void)StoreSpaceLink(Automation(), panoscapeId_, sourceId, linkId, &link);
  EndEdit();
}

// ---- Pictures ----

void PanoscapeGraphicsScene::ShowSpacePicContextMenu(OrvSpacePicItem* item) {
  const QList<QGraphicsItem*> targets = MenuTargets(item, kPictureKinds);
  const bool one = targets.size() == 1;
  OrvPopupMenu* menu = NewMenu(this, view_, &PanoscapeGraphicsScene::SpacePicContextMenuItemChosen);
  // The entry's wording follows the clicked picture, even if other targets have a different lock
  // state.
  if (item->IsImageLocked()) {
    menu->AddItem(one ? tr("Unlock Image") : tr("Unlock Images"), kItemRename);
  } else {
    menu->AddItem(one ? tr("Lock Image") : tr("Lock Images"), kItemRename);
  }
  menu->AddItem(tr("Set Display Priority"), kItemValue);
  menu->AddItem(tr("Duplicate Image"), kPictureDuplicate);
  menu->addSeparator();
  menu->AddItem(targets.size() < 2 ? tr("Delete Image") : tr("Delete Images"), kItemDelete);
  menu->Go(int(GetItemKind(item)), item->GetPictureId());
}

void PanoscapeGraphicsScene::SpacePicContextMenuItemChosen(int kind, int pictureId, int id) {
  (void)kind;
  OrvSpacePicItem* item = FindPicture(pictureId);
  if (id < 0 || item == nullptr || panoscapeId_ < 0 || !IsMapEditable()) return;
  const QList<QGraphicsItem*> targets = MenuTargets(item, kPictureKinds);
  IAutomationUpdateGateway* gateway = Automation();
  switch (id) {
    case kItemDelete:
      DeleteItems(targets);
      break;
    case kItemRename: {
      // The new state is the opposite of the clicked picture's and goes to every target. If the
      // clicked picture is unlocked and another target is already locked, both end up locked; the
      // targets are not toggled one by one.
      const bool locked = !item->IsImageLocked();
      BeginEdit(locked ? "Lock Image" : "Unlock Image");
      for (QGraphicsItem* target : targets) {
        auto* pictureItem = static_cast<OrvSpacePicItem*>(target);
        OrvSpacePic picture(*pictureItem);
        picture.SetImageLocked(locked);
        (void)StoreSpacePic(gateway, panoscapeId_, pictureItem->GetPictureId(), &picture);
      }
      EndEdit();
      break;
    }
    case kItemValue: {
      auto* dialog = new OrvInputDialog(
          true, tr("Set Image Display Priority"),
          tr("Please enter a new display priority for this image.\n\n- Values greater than 10 will occlude the "
             "trisets\n- Values greater than 20 will occlude the Speaker Nodes\n- Values greater than 30 will "
             "occlude the Link lines\n- Values greater than 40 will occlude the Trajectory\n- Values greater than 50 "
             "will occlude the Bus Positions\n"),
          QStringLiteral("%1").arg(item->GetZPosition()), view_);
      dialog->setModal(false);
      connect(dialog, &OrvInputDialog::OptionChosen, this, &PanoscapeGraphicsScene::SetImageDisplayPriorityComplete);
      // The picture id travels as the second number, which SetImageDisplayPriorityComplete reads;
      // the first is unused.
      dialog->Go(0, pictureId, MessageRef());
      break;
    }
    case kPictureDuplicate: {
      BeginEdit("Duplicate Image");
      for (QGraphicsItem* target : targets) {
        OrvSpacePic picture(*static_cast<OrvSpacePicItem*>(target));
        const Rect& r = picture.GetRect();
        // The copy is shifted by a fifth of the picture's own size, not by the fixed offset of the
        // Edit menu's duplicate. A picture from (0, 0) to (100, 50) gets a copy from (20, 10) to
        // (120, 60).
        const float dx = (r.Right() - r.Left()) / 5.0f;
        const float dy = (r.Bottom() - r.Top()) / 5.0f;
        picture.SetRect(Rect(r.Left() + dx, r.Top() + dy, r.Right() + dx, r.Bottom() + dy));
        (void)StoreSpacePic(gateway, panoscapeId_, -1, &picture);
      }
      EndEdit();
      break;
    }
    default:
      break;
  }
}

void PanoscapeGraphicsScene::SetImageDisplayPriorityComplete(int accepted, const QString& text,
                                                             const MessageRef& request, int unused, int pictureId) {
  (void)request;
  (void)unused;
  // The clicked picture must still exist when the dialog is answered; otherwise nothing changes,
  // even if other pictures are selected.
  OrvSpacePicItem* item = FindPicture(pictureId);
  if (accepted == 0 || item == nullptr || panoscapeId_ < 0 || !IsMapEditable()) return;
  const int32_t value = LeadingInteger(text);
  BeginEdit("Set Image Display Priority");
  // Targets are gathered at answer time, so a selection changed while the dialog was open counts.
  // They all receive the same value.
  for (QGraphicsItem* target : MenuTargets(item, kPictureKinds)) {
    auto* pictureItem = static_cast<OrvSpacePicItem*>(target);
    OrvSpacePic picture(*pictureItem);
    picture.SetZPosition(value);
    (void)StoreSpacePic(Automation(), panoscapeId_, pictureItem->GetPictureId(), &picture);
  }
  EndEdit();
}

}  // namespace msgkit
