// TransportTableWidget.h — a transport row's read-only entry table, coloured by the player's active, on-deck and status entries.
#pragma once

#include "windows/cues/CueListEntryTableWidget.h"

#include <QColor>

#include <cstdint>

namespace msgkit {

class TransportRow;

/// An entry key: the entry id in the low 16 bits, the cue list id in the high 16.
[[nodiscard]] int32_t MakeCueEntryKey(int32_t cueListId, int32_t entryId);

/// The colours every transport row shares, by colour scheme.
struct TransportColors {
  QColor active;
  QColor onDeck;
  QColor autoFollow;
  QColor status;
  /// The even mix of active and on deck, for an entry that is both.
  [[nodiscard]] QColor ActiveAndOnDeck() const;
};
[[nodiscard]] TransportColors MakeTransportColors(bool dark);

/// The entries of the player's active cue list: read-only, without keyboard focus, in
/// the application font's size. A row's colour is the first that applies of active and
/// on deck, active, status, on deck, auto follow (the entry above auto-follows to the
/// next) and the marked colour of a disabled entry or cue; the cue name of an entry that
/// an auto-follow reaches is indented. Double clicks are the row's. GUI thread only.
class TransportTableWidget : public CueListEntryTableWidget {
  Q_OBJECT
 public:
  TransportTableWidget(TransportRow* row, IAutomationUpdateGateway* automationGateway,
                       IControlPointValueUpdateGateway* controlPointGateway, IAutomationUpdateGateway* hostGateway,
                       QWidget* parent);

  /// The key of the entry in `row`; -1 when there is none.
  [[nodiscard]] int32_t GetRowKey(int32_t row) const;
  /// The row of the entry that `key` names in this table's list; -1 when none.
  [[nodiscard]] int32_t GetRowOfKey(int32_t key) const;
  /// Redraws the row that `key` names, if any.
  void InvalidateKey(int32_t key);

  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  void GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                              bool& handled) const override;
  void ObjectUpdated(int32_t id, const OrvDBObject* object) override;
  void NodeUpdatesDone() override;

 public Q_SLOTS:
  bool DoubleClicked(int row, int column, int fromView) override;

 private:
  [[nodiscard]] bool FollowsAutoFollowNext(int32_t row) const;

  TransportRow* row_;
  bool refreshMarked_ = false;
};

}  // namespace msgkit
