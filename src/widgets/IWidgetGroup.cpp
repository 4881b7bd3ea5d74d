// IWidgetGroup.cpp — a container of control widgets that archives, drags and restores all their values as one holder.
#include "widgets/IWidgetGroup.h"

#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "qtsupport/InterfaceCast.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/IPageStripArchive.h"
#include "widgets/OrvSimpleWidget.h"

#include <QColor>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace msgkit {
namespace {

// Treats a container widget as one value holder: saving, restoring, describing and keying it all
// walk the widget tree below it. An archive holds the strip's pages first, if a strip is set, and
// then the holders' values. The Message and flat paths carry the same content, and both restores
// run through RestoreWith. Values are matched by their order in the walk, so a restore suits a
// tree of the same make-up, which the joined archive key expresses. restoringTree lets nested
// groups share the batches that their outermost group opened.
constexpr char kStripField[] = "__stripcps";

// The outermost group whose restore holds the batches of its whole tree (GUI thread).
thread_local QWidget* restoringTree = nullptr;

void AppendValueDescriptions(String& text, const QObject* widget) {
  for (const QObject* child : widget->children()) {
    const auto* holder = CastToInterface<IArchivableControlPointValueHolder>(child);
    if (holder == nullptr) {
      AppendValueDescriptions(text, child);
      continue;
    }
    const String description = holder->GetDescription();
    if (description.Length() == 0) continue;
    (void)text.AppendString(description);  // out of memory shortens the text only
    (void)text.AppendChar('\n');
  }
}

// Neighbouring holders are parted by commas, while a plain child's list is built from an empty
// text and so starts without one: A, B and a plain child with C, D give A,BC,D. A nested group
// adds its own iwg(...) key and is not descended into.
void JoinInto(String& text, const QObject* widget) {
  for (const QObject* child : widget->children()) {
    const auto* holder = CastToInterface<IArchivableControlPointValueHolder>(child);
    if (holder == nullptr) {
      // A plain child's list is appended as it is: no comma before it. Stored drag
      // types depend on this form.
      String inner;
      JoinInto(inner, child);
      (void)text.AppendString(inner);
      continue;
    }
    if (text.Length() > 0) (void)text.AppendChar(',');
    (void)text.AppendString(holder->GetArchiveKey());
  }
}

// Depth first, the widget itself first; each distinct gateway once, in the order met.
void CollectTreeGateways(QObject* root, std::vector<IControlPointValueUpdateGateway*>& gateways) {
  if (auto* subscriber = CastToInterface<IControlPointValueSubscriber>(root)) {
    IControlPointValueUpdateGateway* gateway = subscriber->GetGateway();
    // A subscriber without a gateway of its own counts under the default one; if that is null too,
    // it is left out.
    if (gateway == nullptr) gateway = GetDefaultControlPointValueUpdateGateway();
    // A tree has a gateway or two: a scan beats a hash set.
    if (gateway != nullptr && std::find(gateways.begin(), gateways.end(), gateway) == gateways.end()) {
      gateways.push_back(gateway);
    }
  }
  for (QObject* child : root->children()) CollectTreeGateways(child, gateways);
}

void BeginBatches(const std::vector<IControlPointValueUpdateGateway*>& gateways) {
  for (IControlPointValueUpdateGateway* gateway : gateways) gateway->BeginBatch(nullptr);
}

void EndBatches(const std::vector<IControlPointValueUpdateGateway*>& gateways) {
  for (IControlPointValueUpdateGateway* gateway : gateways) (void)gateway->EndBatch();  // the gateway logs a failed send
}

}  // namespace

String JoinDragTypeTexts(const QWidget* widget) {
  String text;
  JoinInto(text, widget);
  return text;
}

void BeginBatchOnWidgetTreeGateways(QWidget* widget) {
  std::vector<IControlPointValueUpdateGateway*> gateways;
  CollectTreeGateways(widget, gateways);
  BeginBatches(gateways);
}

// Walks the tree anew, so between the begin call and this one no change may alter the set of
// gateways found, or batches would stay open or be ended without having begun.
void EndBatchOnWidgetTreeGateways(QWidget* widget) {
  std::vector<IControlPointValueUpdateGateway*> gateways;
  CollectTreeGateways(widget, gateways);
  EndBatches(gateways);
}

IWidgetGroup::IWidgetGroup(QWidget* widget) : widget_(widget) { widget_->setAcceptDrops(true); }

IWidgetGroup::~IWidgetGroup() {
  if (GetLinkedHolder() != this) (void)SetLinkedHolder(nullptr);
}

int32_t IWidgetGroup::SaveToMessage(Message& archive, uint32_t flags) const {
  archive.what = kSubscriberArchiveTypeCode;
  if ((flags & kArchiveFlagValueOnly) == 0 && strip_ != nullptr) {
    // The strip's pages are extra: the group's own values still travel without them.
    MessageRef pages = ObtainNestedMessageFromPool(archive);
    if (pages && strip_->SaveAllCells(*pages, nullptr, 0) == 0) (void)archive.AppendMessage(kStripField, pages);
  }
  return SaveWidgetTreeValues(archive, flags, widget_, false);
}

int32_t IWidgetGroup::SaveToFlat(FlatMessageWriter& writer, uint32_t flags) const {
  writer.BeginMessage(kSubscriberArchiveTypeCode);
  if ((flags & kArchiveFlagValueOnly) == 0 && strip_ != nullptr) {
    const MessageRef pages = ObtainArchiveMessage();
    // The pages are saved to a message before the field is opened, so a failed strip leaves
    // nothing half written and the values follow as usual. IPageStripArchive works on Message
    // only, hence the detour.
    if (pages && strip_->SaveAllCells(*pages, nullptr, 0) == 0) {
      static const String stripField(kStripField);
      writer.BeginField(stripField, kMessageTypeCode);
      writer.AppendMessage(*pages);
      writer.EndField();
    }
  }
  if (SaveWidgetTreeValuesToFlat(writer, flags, widget_, false) != 0) {
    writer.Fail();  // the bytes so far are no archive
    return -1;
  }
  writer.EndMessage();
  return writer.HasFailed() ? -1 : 0;
}

template <class RestorePages, class RestoreValues>
int32_t IWidgetGroup::RestoreWith(uint32_t what, uint32_t flags, const RestorePages& restorePages,
                                  const RestoreValues& restoreValues) {
  // The pages come first, before this group opens a batch, and whatever the what-code is. Because
  // of this test restorePages may use strip_ unchecked.
  if ((flags & kArchiveFlagValueOnly) == 0 && strip_ != nullptr) restorePages();
  // One walk for both ends: each batch begun is the one ended. A group inside the tree
  // of one being restored finds every gateway of its own tree in a batch already.
  std::vector<IControlPointValueUpdateGateway*> gateways;
  QWidget* const enclosing = restoringTree;
  // The outermost group collects the gateways; a group inside the tree being restored keeps an
  // empty list, so its begin and end calls do nothing. A group elsewhere that is restored
  // meanwhile is not covered by those batches and collects its own.
  if (enclosing == nullptr || (enclosing != widget_ && !enclosing->isAncestorOf(widget_))) {
    CollectTreeGateways(widget_, gateways);
    restoringTree = widget_;
  }
  BeginBatches(gateways);
  int32_t result = -1;
  if (what == kSubscriberArchiveTypeCode) {
    int32_t counter = 0;
    result = restoreValues(counter);
  }
  // Reset before the batches end: a restore set off while they close must not take them for open
  // and skip its own.
  restoringTree = enclosing;
  EndBatches(gateways);
  return result;
}

int32_t IWidgetGroup::RestoreFromMessage(const Message& archive, uint32_t flags) {
  return RestoreWith(
      archive.what, flags,
      [this, &archive] {
        MessageRef pages;
        if (archive.ReadMessage(kStripField, pages) == 0 && pages) {
          (void)strip_->RestoreAllCells(*pages, nullptr, 0);  // always 0; it batches its own cell
        }
      },
      [this, &archive, flags](int32_t& counter) {
        return RestoreWidgetTreeValues(archive, flags, widget_, counter, false);
      });
}

int32_t IWidgetGroup::RestoreFromFlat(const FlatMessageView& archive, uint32_t flags) {
  return RestoreWith(
      archive.What(), flags,
      [this, &archive] {
        static const String stripField(kStripField);
        FlatFieldView field;
        FlatMessageView first;
        uint32_t position = 0;
        if (!archive.FindField(stripField, kMessageTypeCode, field) || !field.NextMessage(position, first)) return;
        const MessageRef pages = ObtainArchiveMessage();
        if (pages && first.ReadInto(*pages) == 0) (void)strip_->RestoreAllCells(*pages, nullptr, 0);
      },
      [this, &archive, flags](int32_t& counter) {
        return RestoreWidgetTreeValuesFromFlat(archive, flags, widget_, counter, false);
      });
}

String IWidgetGroup::GetArchiveKey() const {
  String text("iwg(");
  (void)text.AppendString(JoinDragTypeTexts(widget_));
  (void)text.AppendChar(')');
  return text;
}

String IWidgetGroup::GetDescription() const {
  String text;
  AppendValueDescriptions(text, widget_);
  return text;
}

int32_t IWidgetGroup::LinkedHolderAttached() {
  // The depth counts attached holders, so the highlight is updated only on the step from 0 to 1
  // here and from 1 to 0 in LinkedHolderDetached.
  if (highlightDepth_++ == 0) UpdateHighlight();
  return 0;
}

int32_t IWidgetGroup::LinkedHolderDetached() {
  // The depth is unsigned: one detach too many would wrap it to a huge value and leave the
  // highlight on.
  if (highlightDepth_ == 0) return 0;
  if (highlightDepth_-- == 1) UpdateHighlight();
  return 0;
}

void IWidgetGroup::SetHighlightEnabled(bool enabled) {
  if (enabled == highlightEnabled_) return;
  // The depth is counted while the highlight is disabled too, so enabling it during a drag shows
  // it at once.
  highlightEnabled_ = enabled;
  UpdateHighlight();
}

void IWidgetGroup::UpdateHighlight() {
  const bool wanted = highlightEnabled_ && highlightDepth_ > 0;
  if (wanted == highlightShown_) return;
  highlightShown_ = wanted;
  if (wanted) {
    // Pure green is at full brightness already, so lighter(150) takes the excess off the
    // saturation and gives a pale green near (127, 255, 127).
    SetWidgetBackgroundColor(widget_, QColor(Qt::green).lighter(150), true);
  } else {
    ClearWidgetColors(widget_);
  }
}

bool IWidgetGroup::StartValuesDrag(QMouseEvent* event, QWidget* source) {
  (void)event;
  (void)source;
  MessageRef archive = ObtainArchiveMessage();
  // A group without values can save successfully and still have no fields; the field count keeps
  // such an empty drag from starting.
  if (!archive || SaveToMessage(*archive, 0) != 0 || archive->GetNumFields() == 0) return false;
  const String text = GetDescription();
  QMimeData* mime = NewDragMimeData(0, GetArchiveKey(), *archive, QString::fromUtf8(text.Cstr(), int(text.Length())));
  if (mime == nullptr) return false;
  return StartValueDrag(widget_, mime) == 0;
}

bool IWidgetGroup::HandleDropOnWidget(QDropEvent* event, IWidgetGroup* group, QWidget* widget) {
  (void)event;
  (void)group;
  (void)widget;
  return false;
}

}  // namespace msgkit
