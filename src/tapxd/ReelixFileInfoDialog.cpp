// ReelixFileInfoDialog.cpp — file information requests to the playback unit and their answers as HTML sections.
#include "tapxd/ReelixFileInfoDialog.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/ValueTableMasters.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace msgkit {

namespace {

// Entry kinds the unit has file information for.
constexpr uint8_t kFileInfoPlaybackKind = 0;
constexpr uint8_t kFileInfoRecordKind = 1;

// Since the line feed is part of this text, a closing rule that arrives without one is not matched
// and stays in the section.
constexpr const char* kFileInfoSectionEnd = "========================================\n";

// Both the constructor and RequestFileInfo go through this, so a null gateway resolves to the
// process-wide default in either place.
IControlPointValueUpdateGateway* FileInfoGateway(IControlPointValueUpdateGateway* gateway) {
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

// Blanks, tabs, carriage returns and line feeds off both ends.
QString TrimHeading(const QString& text) {
  // The kept text is the half-open range from..to. Input that is all blanks ends with from equal
  // to to and gives an empty string; "File a \r" keeps positions 0 to 5.
  int32_t from = 0;
  int32_t to = int32_t(text.size());
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  return text.mid(from, to - from);
}

}  // namespace

QString MakeFileInfoKey(uint8_t kind, uint32_t counter, const String& fileName) {
  if (kind != kFileInfoPlaybackKind && kind != kFileInfoRecordKind) return QString();
  // Kind 1, counter 7 and "a.wav" give "__tapx_fr7_a.wav". The file name is appended after the
  // placeholders are filled, so a "%1" inside a name is kept literally.
  return QStringLiteral("%1%2_%3_").arg(QString::fromLatin1(kFileInfoKeyPrefix),
                                       kind == kFileInfoPlaybackKind ? QStringLiteral("i") : QStringLiteral("r"))
             .arg(qulonglong(counter)) +
         QString::fromUtf8(fileName.Cstr());
}

// Works from the end inwards: the closing rule goes first, then the heading is split off, and what
// is left becomes the body. "File: a.wav\nPCM\n" followed by the rule gives a bold "File: a.wav"
// above a preformatted "PCM".
QString FileInfoSectionHtml(const QString& source) {
  QString text = source;
  if (text.endsWith(QLatin1String(kFileInfoSectionEnd))) text.chop(int(std::char_traits<char>::length(kFileInfoSectionEnd)));
  QString heading;
  const qsizetype lineFeed = text.indexOf(u'\n');
  // Without a line feed there is no separate body, so the whole text stays preformatted even when
  // it starts with "File".
  if (text.startsWith(QLatin1String("File")) && lineFeed >= 0) {
    heading = TrimHeading(text.left(lineFeed));
    text = text.mid(lineFeed + 1);
  }
  // Escaping is applied to the unit's text alone, before the tags are joined on; escaping the
  // joined string would show the tags as text.
  QString html = QStringLiteral("<pre>") + text.toHtmlEscaped() + QStringLiteral("</pre><hr><br>");
  if (!heading.isNull()) html = QStringLiteral("<b>") + heading.toHtmlEscaped() + QStringLiteral("</b>") + html;
  return html;
}

// The gateway is resolved before the subscriber base receives it, so that base is never
// constructed with null.
ReelixFileInfoDialog::ReelixFileInfoDialog(IControlPointValueUpdateGateway* gateway, QWidget* parent)
    : QTextEdit(parent), IControlPointValueSubscriber(FileInfoGateway(gateway)) {
  setWindowFlags(Qt::Dialog);
  // Closing deletes the object, so it has to be created with new, and callers must not keep a
  // plain pointer to it past the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setReadOnly(true);
  setWindowTitle(tr("Audio File Info Dialog"));
  setHtml(tr("<H3>Awaiting data from Reelix...</H3>"));
}

// The counter advances as soon as a key is built, even if the request then fails, so a number is
// not used twice. The flag is only ever raised here, which lets a caller pass the same one for
// several entries and learn whether at least one was sent.
void ReelixFileInfoDialog::RequestFileInfo(int16_t unit, const ReelixDeckEntry* entry, uint32_t& counter, bool& sent) {
  if (entry == nullptr) return;
  const QString key = MakeFileInfoKey(entry->GetKind(), counter, entry->GetFileName());
  if (key.isEmpty()) return;
  ++counter;
  Ref<SingleAddressSet> set(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (!set) return;
  set->SetAddress(ControlPointAddress(component::kReelix, component::kTrack, component::kMedia, component::kStatus,
                                      unit));
  IControlPointValueUpdateGateway* gateway = FileInfoGateway(GetGateway());
  if (gateway->RequestKeyedValues(String(key.toUtf8().constData()), ControlPointAddressSetRef(set), 0, this) == 0) {
    sent = true;
  }
}

// Runs once per answer, and several answers may add to the same window. An answer without usable
// text shows the "no data" line only while nothing has been shown; a later answer with text
// replaces that line.
void ReelixFileInfoDialog::KeyedValuesReceived(const String&, const ControlPointAddressSetRef& addresses,
                                               const ControlPointValueSetRef& values) {
  if (addresses && values) {
    if (!dataShown_) clear();
    ControlPointValueTable table;
    (void)FillValueTable(*addresses, *values, table, UINT32_MAX);  // a part-filled table shows what it holds
    ControlPointValueTable::Iterator it(table, kHashtableIteratorNoRegister);
    const ControlPointAddress* address;
    ControlPointValue* value;
    while (it.GetNextKeyAndValue(address, value) == 0) {
      // Only values that carry a message can hold file information; others are passed over without
      // ending the loop.
      if (value->GetType() != kValueTypeMessage || !value->GetMessage()) continue;
      const MessageRef message = DecompressMessage(value->GetMessage());
      if (!message) continue;
      MessageFieldIterator fields(*message, kStringTypeCode, kHashtableIteratorNoRegister);
      for (const String* name = fields.NextName(); name != nullptr; name = fields.NextName()) {
        String text;
        // Index 0 reads just the first string of each field, so a field with several strings still
        // makes one section.
        if (message->ReadString(*name, 0, text) == 0) AppendSection(QString::fromUtf8(text.Cstr()));
      }
    }
  }
  if (!dataShown_) setHtml(tr("<H3>No data to display.</H3>"));
}

// The first section wipes the placeholder text; later ones are added at the end of the document.
void ReelixFileInfoDialog::AppendSection(const QString& text) {
  if (!dataShown_) clear();
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertHtml(FileInfoSectionHtml(text));
  setTextCursor(cursor);
  // The old flag value is kept because the window is fitted to the first section only. Later
  // sections leave its size alone, so a size chosen by the user survives.
  const bool first = !dataShown_;
  dataShown_ = true;
  if (first) SizeToText();
}

// Text of 500 by 300 with a 16 pixel scroll bar and borders of 2 asks for 518 by 302; a parent
// window 400 wide cuts that to 400 by 302. Without a parent the size is not limited.
void ReelixFileInfoDialog::SizeToText() {
  // Two frame borders, measured once for every dialog.
  static const int32_t borders = 2 * frameWidth();
  const QSize textSize = document()->size().toSize();
  int32_t width = verticalScrollBar()->sizeHint().width() + borders + textSize.width();
  int32_t height = borders + textSize.height();
  const QWidget* anchor = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  if (anchor != nullptr) {
    width = std::min(width, anchor->width());
    height = std::min(height, anchor->height());
    CenterWidgetOnWidget(anchor, this, QSize(width, height));
  } else {
    resize(width, height);
  }
}

}  // namespace msgkit
