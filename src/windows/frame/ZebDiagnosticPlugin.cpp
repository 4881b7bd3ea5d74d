// ZebDiagnosticPlugin.cpp — diagnostic test rows and their routing fields.
#include "windows/frame/ZebDiagnosticPlugin.h"

#include "msgkit/message/Message.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebEightChannelView.h"

#include <QCoreApplication>

namespace msgkit {

// Each row receives the one before it, which chains the channels across rows. The meter choice of
// -1 makes the rows without a meter box. The rows are linked only after the loop, when all of them
// have been added.
ZebDiagnosticPlugin::ZebDiagnosticPlugin(QWidget* parent, ZebSlot* slot, int32_t rows)
    : ZebChannelCard(parent, slot), rows_(rows) {
  ZebEightChannelView* previous = nullptr;
  for (int32_t i = 0; i < rows_; ++i) {
    auto* row = new ZebEightChannelView(this, this, i, false,
                                        QCoreApplication::translate("ZebDiagnosticPlugin", "Test Channels"), 0,
                                        previous, -1, 0, 0);
    AddRow(row, 0);
    previous = row;
  }
  LinkRows();
}

int32_t ZebDiagnosticPlugin::SaveToMessage(Message& out, Message* sendSide) {
  // The base class must write first, because the loop below reads back its "row" entries and
  // extends them.
  if (ZebChannelCard::SaveToMessage(out, sendSide) != 0) return -1;
  MessageRef row;
  for (uint32_t i = 0; out.ReadMessage("row", i, row) == 0 && row.IsValid(); ++i) {
    if (i == 0) {
      // The test generator: its parameters end with the row count it feeds.
      MessageRef entry = GetMessageFromPool();
      if (!entry.IsValid() || entry->AppendInt32("type", 8) != 0 || entry->AppendInt32("priority", 2) != 0) return -1;
      // Repeated appends build one "param" array, so the order of the values is part of the
      // format. With three rows it ends in 3.
      for (int32_t value : {1, -2, 0, 0, rows_}) {
        if (entry->AppendInt32("param", value) != 0) return -1;
      }
      // Only the first row carries this entry, and its DSP stands for the whole card; -1 is
      // written when there are no rows.
      const int32_t dsp = GetRows().isEmpty() ? -1 : GetRows().first()->GetExecuteOnDSP();
      if (entry->AppendInt32("remoteframe", dsp) != 0 || row->AppendMessage("dspplugins", entry) != 0) return -1;
    }
    if (row->AppendBool("disablepassthroughs", true) != 0 || row->AppendInt32("linkxmitchannelbias", 0) != 0) return -1;
    // Every row but the last is marked: of three rows, the first and second get the field.
    if (int32_t(i) + 1 < rows_ && row->AppendBool("nosubchainid", true) != 0) return -1;
  }
  return 0;
}

QString ZebDiagnosticPlugin::GetCardName() const { return GetCardTypeName(GetCardType()); }
QString ZebDiagnosticPlugin::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "dp"); }

// The count comes from the number of rows alone. `remote` is left as it is even when the rows run
// on another DSP, in line with IsExecutingAwayFrom, which always answers false.
void ZebDiagnosticPlugin::CountChannels(int32_t& inputs, int32_t& remote) {
  (void)remote;
  inputs += kRowChannels * rows_;
}

}  // namespace msgkit
