// OrvChooserWidget.cpp — the chooser's items, its node subscription and its bound control point.
#include "widgets/OrvChooserWidget.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMouseEvent>

#include <cstring>
#include <new>
#include <string>

namespace msgkit {

// Keeps a combo box in step with a folder of database objects and with one control point. The
// first show subscribes to the folder; NodeDataUpdated then stores each object in objects_ and
// mirrors it as an item, so that an object's row is its cache position plus LeadingItemCount().
// Control point values come in through RefreshDisplay and user picks through
// UserSetSelectedObject, and both end in SetSelectedObject, which owns the write and the signals.
// Cache and rows must change together, or a pick would give the wrong id.
OrvChooserWidget::OrvChooserWidget(const String& path, IAutomationUpdateGateway* automationGateway,
                                   IControlPointValueUpdateGateway* valueGateway, IPageController* pageSource,
                                   const QString* noneText, QWidget* parent)
    : ControlWidgetEvents(parent),
      SingleAddressSubscriber(valueGateway, pageSource, int32_t(1u << kHiddenFlagBit), false),
      OrvSASToolTip(this, this),
      IAutomationSubscriber(automationGateway != nullptr ? automationGateway : GetDefaultAutomationUpdateGateway()),
      SimpleClipboardTarget(0, this, this),
      hasNoneItem_(noneText != nullptr),
      path_(path) {
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Only a bound chooser has a control point for a dropped value to go to.
  setAcceptDrops(GetGatewayInUse() != GetDefaultControlPointValueUpdateGateway());
  if (noneText != nullptr) {
    addItem(*noneText);
    setCurrentIndex(0);
  }
  // activated fires for user picks only, so the setCurrentIndex calls in this class don't come
  // back as user choices.
  connect(this, &QComboBox::activated, this, &OrvChooserWidget::UserSetSelectedObject);
}

OrvChooserWidget::~OrvChooserWidget() = default;

void OrvChooserWidget::AddFixedItem(const QString& text) {
  insertItem(fixedItemCount_ + 1, text);
  ++fixedItemCount_;
}

std::unique_ptr<OrvDBObject> OrvChooserWidget::CreateObject() {
  std::unique_ptr<OrvDBObject> object(new (std::nothrow) OrvStub());
  if (!object) LogOutOfMemory(__FILE__, __LINE__);
  return object;
}

int32_t OrvChooserWidget::ParseObjectIdFromPath(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return ParseObjectId(slash != nullptr ? slash + 1 : path);  // virtual: subclasses name ids their way
}

int32_t OrvChooserWidget::ParseObjectId(const char* name) { return DBObjectNodeCache::ParseObjectId(name); }

String OrvChooserWidget::BuildObjectPath(int32_t id) {
  const int32_t slash = path_.LastIndexOfChar('/');
  const String folder = slash >= 0 ? path_.GetRange(0, uint32_t(slash)) : path_;
  return folder + "/" + ObjectIdToName(id);
}

String OrvChooserWidget::ObjectIdToName(int32_t id) {
  return id >= 0 ? String(std::to_string(id).c_str()) : String();
}

QString OrvChooserWidget::ItemText(int32_t id, const OrvDBObject& object) const {
  const String& name = object.GetName();
  // The name is appended after arg() has run, so a "%1" inside a name stays as it is.
  return QStringLiteral("#%1. ").arg(id) + QString::fromUtf8(name.Cstr(), qsizetype(name.Length()));
}

void OrvChooserWidget::SetSelectedObject(int32_t id, bool byUser) {
  const bool changed = id != selectedId_;
  if (changed) {
    // Stored before the write, so a refresh that brings the same id back finds no change and
    // neither writes nor signals again.
    selectedId_ = id;
    SetNormalizedValue(ControlPointValue(id), byUser ? 0 : kSendFlagNoRepeat | kSendFlagStoreOnly);
  }
  // Runs even for an unchanged id, because the object may have been listed since, or the box may
  // show another row.
  RefreshSelection();
  if (!changed) return;
  if (byUser) Q_EMIT UserSelectedObject(id);
  Q_EMIT SelectedObjectChanged(id);
}

void OrvChooserWidget::RefreshSelection() {
  // An id that isn't listed stays in selectedId_. The box shows the none item meanwhile, or is
  // left alone if there is none or unmatched text is kept.
  const int32_t position = objects_.IndexOf(selectedId_);
  if (position >= 0) {
    setCurrentIndex(position + LeadingItemCount());
  } else if (hasNoneItem_ && !keepUnmatchedText_) {
    setCurrentIndex(0);
  }
}

void OrvChooserWidget::UserSetSelectedObject(int itemIndex) {
  if (hasNoneItem_ && itemIndex == 0) {
    SetSelectedObject(-1, true);
    return;
  }
  if (itemIndex < LeadingItemCount()) return;  // fixed items are the owner's business
  // With a none item and two fixed items the first three rows are leading, so row 5 is cache
  // position 2.
  const int32_t id = objects_.GetIdAt(itemIndex - LeadingItemCount());
  if (id >= 0) SetSelectedObject(id, true);
}

void OrvChooserWidget::RefreshDisplay() {
  setEnabled(IsEnabled());
  const ControlPointValue& value = GetNormalizedValue();
  // A value of another type counts as no choice. Passing false keeps a value that just arrived
  // from being sent out again as a user's choice.
  SetSelectedObject(value.GetType() == kValueTypeInt32 ? value.GetInt32() : -1, false);
}

void OrvChooserWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  const int32_t id = ParseObjectIdFromPath(path.Cstr());
  if (id < 0) return;
  // Null data means that the node is gone; otherwise the object is new or updated.
  if (data) {
    bool wasNew = false;
    const int32_t position = objects_.Store(id, CreateObject(), *data, wasNew);
    if (position < 0) {
      WriteLogLine(kLogError, "OrvChooserWidget: Error unpacking object [%s]!\n", path.Cstr());
      return;
    }
    const QString text = ItemText(id, *objects_.GetObjectAt(position));
    if (!wasNew) {
      setItemText(position + LeadingItemCount(), text);
      return;
    }
    insertItem(position + LeadingItemCount(), text);
    // Only possible without leading items: a combo box makes the first item added to an empty list
    // current, so the choice follows what is shown.
    if (selectedId_ < 0 && count() == 1) SetSelectedObject(id, false);
    return;
  }
  const int32_t position = objects_.Remove(id);
  if (position < 0) return;
  // The row goes before the choice moves, since RefreshSelection computes rows from the cache,
  // which has already shrunk.
  removeItem(position + LeadingItemCount());
  if (id != selectedId_) return;
  // The position now belongs to the object that followed. With ids 3, 5 and 9, removing a chosen 5
  // selects 9, and removing a chosen 9 wraps round to 3.
  int32_t next = objects_.GetIdAt(position);
  if (next < 0) next = objects_.GetIdAt(0);
  SetSelectedObject(next, false);
}

// Picks up a chosen id whose object arrived in this batch, as inserting its row doesn't select it.
void OrvChooserWidget::NodeUpdatesDone() { RefreshSelection(); }

void OrvChooserWidget::GatewayConnectionChanged() {
  const IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  if (gateway != nullptr && gateway->IsConnected()) return;
  // Must be asked before the cache is cleared. selectedId_ is then reset directly, without
  // SetSelectedObject, so losing the connection neither writes to the control point nor signals.
  const bool hadObject = objects_.IndexOf(selectedId_) >= 0;
  objects_.Clear();
  selectedId_ = -1;
  const int32_t leading = LeadingItemCount();
  if (leading == 0) {
    clear();
  } else {
    while (count() > leading) removeItem(count() - 1);
  }
  if (!hadObject) return;
  if (hasNoneItem_) {
    setCurrentIndex(0);
  } else {
    clearEditText();
  }
}

void OrvChooserWidget::mousePressEvent(QMouseEvent* event) {
  if (!ComputeEnabledState()) {
    event->ignore();
    return;
  }
  if (IsRightMouseButton(event)) {
    if (StartControlValueDrag(this, *this)) event->accept();
    return;
  }
  OrvComboBox::mousePressEvent(event);
}

void OrvChooserWidget::showEvent(QShowEvent* event) {
  if (!subscribed_) {
    // Set once and not reset on hide, so showing the widget again doesn't subscribe a second time.
    subscribed_ = true;
    // Refused (no connection yet): the gateway replays subscriptions it keeps; one
    // it refused outright shows an empty list, as a disconnected server does.
    (void)IAutomationSubscriber::GetGateway()->SubscribeToNodes(path_, ConstQueryFilterRef(), this, false);
  }
  ControlWidgetEvents::showEvent(event);
}

}  // namespace msgkit
