// IWidgetGroup.cpp — a container of control widgets that archives, drags and restores all their values as one holder.
#include "widgets/IWidgetGroup.h"

#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/OrvSimpleWidget.h"

#include <QColor>
#include <QWidget>

#include <unordered_set>

namespace msgkit {
namespace {

void AppendValueDescriptions(String& text, const QObject* widget) {
  for (const QObject* child : widget->children()) {
    const auto* holder = dynamic_cast<const IArchivableControlPointValueHolder*>(child);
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

void JoinInto(String& text, const QObject* widget) {
  for (const QObject* child : widget->children()) {
    const auto* holder = dynamic_cast<const IArchivableControlPointValueHolder*>(child);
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

// Depth first, the widget itself first; each distinct gateway once.
void ForEachTreeGateway(QObject* root, bool begin, std::unordered_set<IControlPointValueUpdateGateway*>& met) {
  if (auto* subscriber = dynamic_cast<IControlPointValueSubscriber*>(root)) {
    IControlPointValueUpdateGateway* gateway = subscriber->GetGateway();
    if (gateway == nullptr) gateway = GetDefaultControlPointValueUpdateGateway();
    if (gateway != nullptr && met.insert(gateway).second) {
      if (begin) {
        gateway->BeginBatch(nullptr);
      } else {
        (void)gateway->EndBatch();  // the gateway logs a failed send
      }
    }
  }
  for (QObject* child : root->children()) ForEachTreeGateway(child, begin, met);
}

}  // namespace

String JoinDragTypeTexts(const QWidget* widget) {
  String text;
  JoinInto(text, widget);
  return text;
}

void BeginBatchOnWidgetTreeGateways(QWidget* widget) {
  std::unordered_set<IControlPointValueUpdateGateway*> met;
  ForEachTreeGateway(widget, true, met);
}

void EndBatchOnWidgetTreeGateways(QWidget* widget) {
  std::unordered_set<IControlPointValueUpdateGateway*> met;
  ForEachTreeGateway(widget, false, met);
}

IWidgetGroup::IWidgetGroup(QWidget* widget) : widget_(widget) { widget_->setAcceptDrops(true); }

IWidgetGroup::~IWidgetGroup() {
  if (GetLinkedHolder() != this) (void)SetLinkedHolder(nullptr);
}

int32_t IWidgetGroup::SaveToMessage(Message& archive, uint32_t flags) const {
  archive.what = kSubscriberArchiveTypeCode;
  return SaveWidgetTreeValues(archive, flags, widget_, false);
}

int32_t IWidgetGroup::RestoreFromMessage(const Message& archive, uint32_t flags) {
  BeginBatchOnWidgetTreeGateways(widget_);
  int32_t result = -1;
  if (archive.what == kSubscriberArchiveTypeCode) {
    int32_t counter = 0;
    result = RestoreWidgetTreeValues(archive, flags, widget_, counter, false);
  }
  EndBatchOnWidgetTreeGateways(widget_);
  return result;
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
  if (highlightDepth_++ == 0) UpdateHighlight();
  return 0;
}

int32_t IWidgetGroup::LinkedHolderDetached() {
  if (highlightDepth_ == 0) return 0;
  if (highlightDepth_-- == 1) UpdateHighlight();
  return 0;
}

void IWidgetGroup::SetHighlightEnabled(bool enabled) {
  if (enabled == highlightEnabled_) return;
  highlightEnabled_ = enabled;
  UpdateHighlight();
}

void IWidgetGroup::UpdateHighlight() {
  const bool wanted = highlightEnabled_ && highlightDepth_ > 0;
  if (wanted == highlightShown_) return;
  highlightShown_ = wanted;
  if (wanted) {
    SetWidgetBackgroundColor(widget_, QColor(Qt::green).lighter(150), true);
  } else {
    ClearWidgetColors(widget_);
  }
}

bool IWidgetGroup::StartValuesDrag(QMouseEvent* event, QWidget* source) {
  (void)event;
  (void)source;
  MessageRef archive = GetMessageFromPool(0);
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
