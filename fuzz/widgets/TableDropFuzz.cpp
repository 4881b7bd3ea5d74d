// TableDropFuzz.cpp — drag and clipboard payloads of any program dropped on a control-point sets table, plain and indexed.
#include "support/FuzzSetup.h"

#include "automation/AutomationTestSupport.h"
#include "db/OrvParameterSet.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/ParameterSetsTableWidget.h"

#include <QApplication>
#include <QMimeData>

#include <cstdint>
#include <cstdlib>

// Fontconfig keeps one-time caches to the end of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

/// The sets table with an ordered index, for the reorder path.
class IndexedSetsTable : public msgkit::ParameterSetsTableWidget {
 public:
  using ParameterSetsTableWidget::ParameterSetsTableWidget;
  void GetIndexPath(msgkit::String& out) const override { out = "default/psetidx"; }
};

struct Tables {
  msgkit::autotest::RecordingAutomationGateway gateway;
  msgkit::autotest::RecordingAutomationGateway host;
  msgkit::ParameterSetsTableWidget plain{&gateway, &host, false, nullptr};
  IndexedSetsTable indexed{&gateway, &host, false, nullptr};
  Tables() {
    gateway.SetConnected(true);
    // Known rows, so that positions and anchors name real entries.
    msgkit::OrvParameterSet set;
    msgkit::MessageRef archive = msgkit::GetMessageFromPool();
    if (!archive || set.SaveToMessage(*archive) != 0) abort();
    for (msgkit::OrvTableWidget* table : {static_cast<msgkit::OrvTableWidget*>(&plain),
                                          static_cast<msgkit::OrvTableWidget*>(&indexed)}) {
      table->NodeUpdatesBegin();
      for (const char* name : {"I1", "I2", "I3"}) {
        table->NodeDataUpdated(msgkit::String("default/psets/") + name, archive);
        if (table == &indexed) table->IndexEntryInserted("default/psetidx", name[1] - '1', name);
      }
      table->NodeUpdatesDone();
    }
  }
};

Tables* GetTables() {
  static Tables* const tables = new Tables();  // kept to the end: the pools outlive it
  return tables;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "TableDropFuzz";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  (void)GetTables();
  return 0;
}

// The first byte picks the table, whether it is the drag's own, and the drop row; the
// rest is the payload behind a header of the sets' kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  Tables* tables = GetTables();
  msgkit::OrvTableWidget& table = (data[0] & 1) != 0 ? static_cast<msgkit::OrvTableWidget&>(tables->indexed)
                                                     : static_cast<msgkit::OrvTableWidget&>(tables->plain);
  const bool own = (data[0] & 2) != 0;
  const int32_t row = int32_t(data[0] >> 2) - 1;
  msgkit::Message empty(msgkit::kOrvParameterSetTypeCode);
  QMimeData* mime = msgkit::NewDragMimeData(1, "default/psets/", empty, QString());
  if (mime == nullptr) return 0;
  // Replace the empty payload and its trailing zeros by the input.
  QByteArray bytes = mime->data(QString::fromLatin1(msgkit::kSV4DragMimeType));
  int32_t payloadSize = 0;
  (void)msgkit::ParseDragMimeData(mime, nullptr, nullptr, nullptr, nullptr, &payloadSize);
  bytes.chop(payloadSize);
  bytes.append(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  mime->setData(QString::fromLatin1(msgkit::kSV4DragMimeType), bytes);
  (void)table.HandleMimeDrop(own, row, mime, false);
  (void)table.HandleMimeDrop(own, row, mime, true);
  (void)table.ExpirePendingDrops(UINT64_MAX);
  tables->gateway.Clear();
  tables->host.Clear();
  delete mime;
  return 0;
}
