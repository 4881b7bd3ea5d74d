// TransportTableWidget.cpp — a transport row's read-only entry table, coloured by the player's active, on-deck and status entries.
#include "windows/cues/TransportTableWidget.h"

#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/cues/TransportRow.h"
#include "windows/cues/TransportView.h"

#include <QApplication>

namespace msgkit {

int32_t MakeCueEntryKey(int32_t cueListId, int32_t entryId) {
  return int32_t((uint32_t(cueListId) << 16) | (uint32_t(entryId) & 0xFFFFu));
}

QColor TransportColors::ActiveAndOnDeck() const { return BlendColors(active, onDeck, 0.5f); }

TransportColors MakeTransportColors(bool dark) {
  if (dark) return {QColor(30, 188, 29), QColor(173, 173, 26), QColor(49, 72, 72), QColor(95, 175, 175)};
  return {QColor(100, 255, 100), QColor(255, 255, 100), QColor(225, 225, 255), QColor(175, 255, 255)};
}

TransportTableWidget::TransportTableWidget(TransportRow* row, IAutomationUpdateGateway* automationGateway,
                                           IControlPointValueUpdateGateway* controlPointGateway,
                                           IAutomationUpdateGateway* hostGateway, QWidget* parent)
    : CueListEntryTableWidget(automationGateway, controlPointGateway, hostGateway, true, parent), row_(row) {
  setFocusPolicy(Qt::NoFocus);
  QFont font = QApplication::font();
  if (font.pixelSize() > 0) {
    QFont own = this->font();
    own.setPixelSize(font.pixelSize());
    setFont(own);
  }
}

int32_t TransportTableWidget::GetRowKey(int32_t row) const {
  const int32_t id = GetRowID(row);
  if (id < 0 || GetCueListID() < 0) return -1;
  return MakeCueEntryKey(GetCueListID(), id);
}

int32_t TransportTableWidget::GetRowOfKey(int32_t key) const {
  if (key < 0 || GetCueListID() < 0 || (uint32_t(key) >> 16) != uint32_t(GetCueListID())) return -1;
  return GetRowOfId(key & 0xFFFF);
}

void TransportTableWidget::InvalidateKey(int32_t key) {
  const int32_t row = GetRowOfKey(key);
  if (row >= 0) InvalidateCell(row, -1);
}

bool TransportTableWidget::FollowsAutoFollowNext(int32_t row) const {
  const OrvCueEntry* above = row > 0 ? GetEntryAtRow(row - 1) : nullptr;
  return above != nullptr && above->GetAutoFollowID() == kAutoFollowNextEntry;
}

void TransportTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  CueListEntryTableWidget::GetCellText(out, column, id, object);
  if (column == kColumnCueName && FollowsAutoFollowNext(GetRowOfId(id))) out.prepend(QStringLiteral("     "));
}

void TransportTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                                  bool& handled) const {
  const TransportColors& colors = row_->GetView()->GetColors();
  const int32_t key = GetRowKey(index.row());
  const bool active = key >= 0 && key == row_->GetActiveKey();
  const bool onDeck = key >= 0 && key == row_->GetOnDeckKey();
  handled = true;
  if (active && onDeck) {
    out = row_->GetActiveAndOnDeckColor();
  } else if (active) {
    out = colors.active;
  } else if (key >= 0 && key == row_->GetStatusKey()) {
    out = colors.status;
  } else if (onDeck) {
    out = colors.onDeck;
  } else {
    const auto* entry = dynamic_cast<const OrvCueEntry*>(object);
    const OrvCue* cue = entry != nullptr ? FindCue(entry->GetCueID()) : nullptr;
    if (entry != nullptr && entry->IsEnabled() && cue != nullptr && cue->IsEnabled()) {
      if (FollowsAutoFollowNext(index.row())) {
        out = colors.autoFollow;
      } else {
        // The plain colour, on which the table still shows a row waiting for the server.
        out = QApplication::palette().color(QPalette::Active, QPalette::Base);
        handled = false;
      }
    } else {
      out = GetMarkedRowColor();
    }
  }
}

void TransportTableWidget::ObjectUpdated(int32_t id, const OrvDBObject* object) {
  CueListEntryTableWidget::ObjectUpdated(id, object);
  const int32_t active = row_->GetActiveKey();
  const int32_t onDeck = row_->GetOnDeckKey();
  const auto* entry = dynamic_cast<const OrvCueEntry*>(object);
  if ((onDeck >= 0 && (onDeck & 0xFFFF) == id) || (active >= 0 && (active & 0xFFFF) == id) ||
      (entry != nullptr && entry->GetCueID() >= 0 && entry->GetCueID() == row_->GetActiveCueId())) {
    row_->MarkDisplayRefresh();
  }
}

void TransportTableWidget::NodeUpdatesDone() {
  CueListEntryTableWidget::NodeUpdatesDone();
  // A cue's new name or comment shows in the displays as well.
  if (row_->TakeDisplayRefreshMark()) {
    row_->UpdateActiveCueDisplay();
    row_->UpdateCueOnDeckDisplay();
  }
}

bool TransportTableWidget::DoubleClicked(int row, int column, int fromView) {
  (void)row, (void)column, (void)fromView;
  return false;
}

}  // namespace msgkit
