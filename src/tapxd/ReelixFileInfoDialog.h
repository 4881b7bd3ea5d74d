// ReelixFileInfoDialog.h — a read-only window showing the playback unit's file format information for deck entries.
#pragma once

#include "controlpoints/IControlPointValueSubscriber.h"
#include "db/ReelixDeckEntry.h"

#include <QString>
#include <QTextEdit>

#include <cstdint>

namespace msgkit {

/// Prefix of the keys of file information requests.
inline constexpr const char* kFileInfoKeyPrefix = "__tapx_f";

/// "__tapx_f" + "i" (playback) or "r" (record) + "_" + counter + "_" + the file name; empty for
/// another kind.
[[nodiscard]] QString MakeFileInfoKey(uint8_t kind, uint32_t counter, const String& fileName);
/// One section of the unit's text as HTML: the closing line of forty "=" dropped, a first
/// line starting "File" (when a line feed follows) as a bold heading, the rest
/// preformatted, then a rule. The unit's text is escaped, never taken as markup.
[[nodiscard]] QString FileInfoSectionHtml(const QString& text);

/// Asks the unit for the file information of entries and shows every string field of the
/// answers as one section. A dialog window that deletes itself when closed; answers after
/// that go nowhere. GUI thread.
class ReelixFileInfoDialog : public QTextEdit, public IControlPointValueSubscriber {
  Q_OBJECT

 public:
  /// Gateway null: the process-wide default.
  ReelixFileInfoDialog(IControlPointValueUpdateGateway* gateway, QWidget* parent);

  /// Sends the request for `entry` of unit `unit` (playback and record entries only) with
  /// the next value of `counter`; sets `sent` when the gateway took it.
  void RequestFileInfo(int16_t unit, const ReelixDeckEntry* entry, uint32_t& counter, bool& sent);
  [[nodiscard]] bool IsShowingData() const { return dataShown_; }

  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;

 private:
  void AppendSection(const QString& text);
  void SizeToText();

  bool dataShown_ = false;
};

}  // namespace msgkit
