// SubcueDropFuzz.cpp — drag payloads of any program parsed as subcue drops and deck entries, and the same bytes as a subcue's stored data.
#include "support/FuzzSetup.h"

#include "automation/AutomationTestSupport.h"
#include "editors/DeckEntriesFromDrops.h"
#include "editors/SubcueDropHandling.h"
#include "editors/SubcueEditorWidget.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QApplication>
#include <QMimeData>

#include <cstdint>
#include <cstdlib>

// Fontconfig keeps one-time caches to the end of the process; they are not our leaks.
// The embedded interpreter keeps its own allocations to the end of the process too.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpython3\n"; }

namespace {

struct Host {
  msgkit::autotest::RecordingAutomationGateway gateway;
  msgkit::SubcueEditorWidget widget{5, &gateway, nullptr, nullptr};
  Host() { widget.SetSubcueID(1, 2, 3); }
};

Host* GetHost() {
  static Host* const host = new Host();  // kept to the end: the pools outlive it
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "SubcueDropFuzz";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  (void)GetHost();
  return 0;
}

// The input is the flattened payload Message behind a drag header of its own kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  msgkit::Message empty(0);
  QMimeData* mime = msgkit::NewDragMimeData(1, "drag", empty, QString());
  if (mime == nullptr) return 0;
  QByteArray bytes = mime->data(QString::fromLatin1(msgkit::kSV4DragMimeType));
  int32_t payloadSize = 0;
  (void)msgkit::ParseDragMimeData(mime, nullptr, nullptr, nullptr, nullptr, &payloadSize);
  bytes.chop(payloadSize);
  bytes.append(reinterpret_cast<const char*>(data), qsizetype(size));
  mime->setData(QString::fromLatin1(msgkit::kSV4DragMimeType), bytes);

  bool whole = false;
  bool fromFiles = false;
  (void)msgkit::CanParseDroppedSubcueData(mime, whole);
  QString title, suffix, name;
  msgkit::MessageRef parsed;
  (void)msgkit::ParseDroppedSubcueData(mime, title, suffix, name, parsed, 1, fromFiles, whole);
  msgkit::ReelixDeckData deck;
  msgkit::NewDeckEntryTable added;
  (void)msgkit::InsertDeckEntriesFromMimeData(mime, deck, &added, 3, fromFiles, 0, true, whole);
  delete mime;

  // The same bytes as the stored header and data of the shown subcue.
  msgkit::MessageRef node = msgkit::ObtainMessageFromPool(0);
  if (node && node->Unflatten(data, uint32_t(size)) == 0) {
    Host* host = GetHost();
    host->widget.NodeDataUpdated("default/subcues/1", node);
    host->widget.NodeDataUpdated("default/subcues/1/scd", node);
    host->widget.SubcueStateChangedLocally();
    host->gateway.Clear();
  }
  return 0;
}
