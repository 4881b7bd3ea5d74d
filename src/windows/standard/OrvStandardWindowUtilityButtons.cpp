// OrvStandardWindowUtilityButtons.cpp — the standard window's strip of custom utility buttons: add, move, remove, drag, drop and update by key.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/Log.h"
#include "widgets/OrvCustomUtilityButtonWidget.h"
#include "widgets/OrvSimpleWidget.h"
#include "windows/standard/CustomUtilityButtonsWidget.h"

#include <QByteArray>
#include <QHBoxLayout>
#include <QMimeData>

#include <cstdio>

namespace msgkit {

namespace {

constexpr int kUtilityButtonFontPixels = 16;
// The "winaction" value that makes UpdateCustomUtilityButtons delete its matches. Any other value
// updates them, and 0 also adds a button when nothing matched.
constexpr int8_t kRemoveMatchingButtons = 2;

}  // namespace

// Shared by the add command, drops and keyed updates. Null settings give a button with its
// defaults. The new button goes to the end of both the queue and the strip's layout, so a button's
// queue index is also its layout position, which MoveCustomUtilityButton relies on. No upload is
// requested here: callers that need one ask for it themselves, so a drop of many buttons asks
// once.
OrvCustomUtilityButtonWidget* OrvStandardWindow::AddCustomUtilityButtonFromMessage(const MessageRef& settings) {
  auto* holder = new QWidget(utilityStrip_);
  auto* button = new OrvCustomUtilityButtonWidget(&mixerChain_, &automationChain_, holder);
  QFont font = button->font();
  font.setPixelSize(kUtilityButtonFontPixels);
  button->setFont(font);
  // Restoring comes before appending, so a button with bad settings never enters the queue. The
  // button is a child of the holder, so deleting the holder undoes either failure.
  if ((settings && button->RestoreSettings(*settings) != 0) || utilityButtons_.AppendItem(button) != 0) {
    delete holder;
    return nullptr;
  }
  // Stretches on both sides centre the button in its holder.
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStretch();
  row->addWidget(button);
  row->addStretch();
  button->SetButtonList(&utilityButtons_);
  using B = OrvCustomUtilityButtonWidget;
  // Connected only after the settings were restored, so a state change signalled during the
  // restore does not reach the window as a user's edit.
  connect(button, &B::ButtonStateChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(button, &B::MoveButtonLeft, this, &OrvStandardWindow::MoveCustomUtilityButtonLeft);
  connect(button, &B::MoveButtonRight, this, &OrvStandardWindow::MoveCustomUtilityButtonRight);
  connect(button, &B::RemoveButton, this, &OrvStandardWindow::RemoveCustomUtilityButton);
  connect(button, &B::RemoveAllButtons, this, &OrvStandardWindow::ClearCustomUtilityButtons);
  utilityStripLayout_->addWidget(holder);
  holder->show();
  utilityStrip_->show();
  return button;
}

void OrvStandardWindow::AddCustomUtilityButton() {
  OrvCustomUtilityButtonWidget* button = AddCustomUtilityButtonFromMessage(MessageRef());
  if (button == nullptr) return;
  button->ShowEditDialog();
  RequestDelayedWindowStateUpload();
}

// The one place where a button leaves both queue and strip. It returns true only if the button was
// still queued, so a second request for a button whose deferred deletion is pending finds no index
// and changes nothing. Pass deferDelete when the call may come from the button's own signal, since
// the immediate delete destroys the button before this returns.
bool OrvStandardWindow::TakeOutCustomUtilityButton(OrvCustomUtilityButtonWidget* button, bool deferDelete) {
  if (button == nullptr) return false;
  const int32_t index = utilityButtons_.LastIndexOfItem(button);
  if (index < 0 || utilityButtons_.RemoveItemAt(static_cast<uint32_t>(index)) != 0) return false;
  QWidget* holder = button->parentWidget();
  // Out of the layout now, so that layout positions keep matching the queue while a
  // deferred deletion waits.
  utilityStripLayout_->removeWidget(holder);
  holder->hide();
  if (deferDelete) {
    holder->deleteLater();
  } else {
    delete holder;
  }
  // Hiding the empty strip also makes GetCustomUtilityButtonsHeight report 0.
  if (utilityButtons_.IsEmpty()) utilityStrip_->hide();
  return true;
}

void OrvStandardWindow::RemoveCustomUtilityButton() {
  // The request comes from the button itself: its holder may only go later.
  if (TakeOutCustomUtilityButton(qobject_cast<OrvCustomUtilityButtonWidget*>(sender()), true)) {
    RequestDelayedWindowStateUpload();
  }
}

void OrvStandardWindow::RemoveCustomUtilityButtonWidget(OrvCustomUtilityButtonWidget* button, bool deferDelete) {
  if (TakeOutCustomUtilityButton(button, deferDelete)) RequestDelayedWindowStateUpload();
}

// Takes buttons from the end, so the remaining indices never shift. No upload is requested here;
// ClearCustomUtilityButtons adds that.
void OrvStandardWindow::DeleteAllCustomUtilityButtons(bool deferDelete) {
  while (utilityButtons_.HasItems()) {
    (void)TakeOutCustomUtilityButton(utilityButtons_[utilityButtons_.GetNumItems() - 1], deferDelete);
  }
  utilityStrip_->hide();
}

void OrvStandardWindow::ClearCustomUtilityButtons() {
  // Deferred because the RemoveAllButtons signal comes from one of the buttons being deleted.
  DeleteAllCustomUtilityButtons(true);
  RequestDelayedWindowStateUpload();
}

// Moves the button by `step` places, -1 for left and 1 for right, keeping queue and layout in the
// same order. A move past either end is ignored and requests no upload.
void OrvStandardWindow::MoveCustomUtilityButton(OrvCustomUtilityButtonWidget* button, int32_t step) {
  const int32_t from = button != nullptr ? utilityButtons_.LastIndexOfItem(button) : -1;
  const int32_t to = from + step;
  // Testing `to` alone is not enough: an unknown button gives from = -1, and a step of 1 would
  // then make to = 0, a valid position.
  if (from < 0 || to < 0 || to >= static_cast<int32_t>(utilityButtons_.GetNumItems())) return;
  // Removing first makes `to` the final position in the shortened queue. Moving A right in [A, B,
  // C] gives [B, C], and inserting at 1 gives [B, A, C].
  if (utilityButtons_.RemoveItemAt(static_cast<uint32_t>(from)) != 0) return;
  if (utilityButtons_.PutItemAt(static_cast<uint32_t>(to), button) != 0) {
    // Out of memory: put it back at the end so the queue and the strip stay one set.
    (void)utilityButtons_.AppendItem(button);
    return;
  }
  QWidget* holder = button->parentWidget();
  // The same order as in the queue: the holder must be out before insertWidget, or `to` would
  // count a place it still occupies.
  utilityStripLayout_->removeWidget(holder);
  utilityStripLayout_->insertWidget(to, holder);
  RequestDelayedWindowStateUpload();
}

void OrvStandardWindow::MoveCustomUtilityButtonLeft() {
  // sender() is the button only while its signal is being delivered. Called in any other way, the
  // cast gives null and the move does nothing.
  MoveCustomUtilityButton(qobject_cast<OrvCustomUtilityButtonWidget*>(sender()), -1);
}

void OrvStandardWindow::MoveCustomUtilityButtonRight() {
  MoveCustomUtilityButton(qobject_cast<OrvCustomUtilityButtonWidget*>(sender()), 1);
}

int OrvStandardWindow::GetCustomUtilityButtonsHeight() const {
  // isHidden() tells whether the strip itself was hidden, not whether its window is on screen, so
  // a strip with buttons counts even while the window is not showing.
  return utilityStrip_->isHidden() ? 0 : utilityStrip_->height();
}

// Writes one "cub" submessage per button in strip order, the same field that
// AddCustomUtilityButtonsFromMimeData reads back. A button that fails to save is left out and the
// rest still follow.
void OrvStandardWindow::AppendCustomUtilityButtonSettings(Message& out) const {
  for (uint32_t i = 0; i < utilityButtons_.GetNumItems(); i++) {
    MessageRef settings = GetMessageFromPool(0);
    if (settings && utilityButtons_[i]->SaveSettings(*settings) == 0) (void)out.AppendMessage("cub", settings);
  }
}

int32_t OrvStandardWindow::DragAllCustomUtilityButtons(QWidget* source) {
  if (utilityButtons_.IsEmpty()) return -1;
  MessageRef row = GetMessageFromPool(0);
  if (!row) return -1;
  AppendCustomUtilityButtonSettings(*row);
  // The buffer is sized by FlattenedSize() and Flatten writes straight into it, so the row must
  // not change between the two calls.
  QByteArray bytes(static_cast<qsizetype>(row->FlattenedSize()), '\0');
  row->Flatten(reinterpret_cast<uint8_t*>(bytes.data()));
  auto* mimeData = new QMimeData;
  mimeData->setData(kUtilityButtonsMimeType, bytes);
  return StartValueDrag(source, mimeData);
}

// Returns -1 only when the data holds no bytes of the button type. Bytes that do not unflatten are
// logged, add nothing and still return 0.
int32_t OrvStandardWindow::AddCustomUtilityButtonsFromMimeData(const QMimeData* mimeData) {
  const QByteArray bytes = mimeData != nullptr ? mimeData->data(kUtilityButtonsMimeType) : QByteArray();
  if (bytes.isEmpty()) return -1;
  MessageRef row = GetMessageFromPool(0);
  if (row && row->Unflatten(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint32_t>(bytes.size())) == 0) {
    MessageRef settings;
    // ReadMessage fails at the first index past the last "cub" field, which ends the loop. A
    // button that cannot be created is skipped without stopping the later ones.
    for (uint32_t i = 0; row->ReadMessage("cub", i, settings) == 0; i++) {
      (void)AddCustomUtilityButtonFromMessage(settings);
    }
  } else {
    WriteLogText(kLogWarning, "Dropped custom utility buttons (%u bytes) are no message; none added.\n",
                 static_cast<unsigned>(bytes.size()));
  }
  RequestDelayedWindowStateUpload();
  return 0;
}

// Applies a message to each button whose key matches the "btnkey" pattern. Both "btnkey" and
// "winaction" must be present, or the message is ignored.
void OrvStandardWindow::UpdateCustomUtilityButtons(const MessageRef& message) {
  String pattern;
  int8_t action = 0;
  if (!message || message->ReadString("btnkey", pattern) != 0 || message->ReadInt8("winaction", action) != 0) return;
  StringMatcher matcher;
  if (matcher.CompilePattern(pattern, true) != 0) {
    WriteLogText(kLogError, "Custom utility button key pattern [%s] does not compile.\n", pattern.Cstr());
    return;
  }
  bool matched = false;
  // Backwards, because a removal shifts only the indices after it, and those were already visited.
  for (int32_t i = static_cast<int32_t>(utilityButtons_.GetNumItems()) - 1; i >= 0; i--) {
    OrvCustomUtilityButtonWidget* button = utilityButtons_[static_cast<uint32_t>(i)];
    if (!matcher.MatchesText(button->key.Cstr())) continue;
    matched = true;
    if (action == kRemoveMatchingButtons) {
      // Deletes the button at once, so nothing after this may touch it.
      RemoveCustomUtilityButtonWidget(button, false);
      continue;
    }
    // The message's fields come first in the copy, so they win when the button restores;
    // every setting the message leaves out keeps the button's current value.
    MessageRef merged = ObtainMessageCopyFromPool(*message);
    if (!merged || button->SaveSettings(*merged) != 0) {
      WriteLogText(kLogError, "Error, couldn't update custom utility button [%s].\n", button->key.Cstr());
      (void)fprintf(stdout, "%s", message->PrintToString().Cstr());
      continue;
    }
    (void)button->RestoreSettings(*merged);
  }
  // Only action 0 with no match goes on to add a button. The pattern text itself goes into the new
  // button's settings as "cub_key".
  if (action != 0 || matched) return;
  MessageRef settings = ObtainMessageCopyFromPool(*message);
  if (settings && settings->AppendString("cub_key", pattern) == 0) (void)AddCustomUtilityButtonFromMessage(settings);
}

}  // namespace msgkit
