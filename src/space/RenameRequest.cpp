// RenameRequest.cpp — the dialog that asks for a new name for the selected map items.
#include "space/RenameRequest.h"

#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvInputDialog.h"
#include "space/OrvLabelledItem.h"
#include "space/OrvSpaceLinkItem.h"

#include <QCoreApplication>
#include <QGraphicsItem>

namespace msgkit {

namespace {

// Free functions have no tr() of their own, so texts are looked up in this context; another name
// would miss its translations.
constexpr const char* kTranslationContext = "PanoscapeGraphicsScene";

}  // namespace

// A failed append drops the whole request, so "ids" and "nids" pair up by index. A link with id 7
// from node 3 followed by a plain item 8 gives ids 7, 8 and nids 3, -1.
MessageRef BuildRenameRequest(const QList<QGraphicsItem*>& items, const QString& typeName) {
  MessageRef request = ObtainMessageFromPool(0);
  if (!request) {
    LogOutOfMemory(__FILE__, __LINE__);
    return MessageRef();
  }
  if (request->AppendString("type", String(typeName.toUtf8().constData())) != 0) return MessageRef();
  for (QGraphicsItem* item : items) {
    const auto* labelled = dynamic_cast<const OrvLabelledItem*>(item);
    if (labelled == nullptr) continue;
    const auto* link = dynamic_cast<const OrvSpaceLinkItem*>(item);
    if (request->AppendInt32("ids", labelled->GetId()) != 0 ||
        request->AppendInt32("nids", link != nullptr ? link->GetSourceNodeId() : -1) != 0) {
      return MessageRef();
    }
  }
  return request;
}

OrvInputDialog* AskForNewName(QWidget* parent, const QString& currentName, const QList<QGraphicsItem*>& items,
                              int32_t kind, const QString& singular, const QString& plural, const QObject* receiver,
                              const char* member) {
  // An empty list takes the plural wording too.
  const bool one = items.size() == 1;
  const QString typeName = one ? singular : plural;
  const QString title = QCoreApplication::translate(kTranslationContext, "Rename %1").arg(typeName);
  const QString prompt =
      one ? QCoreApplication::translate(kTranslationContext, "Please enter a new name for this %1.").arg(typeName)
          : QCoreApplication::translate(kTranslationContext, "Please enter a new name for these %1.").arg(typeName);
  // Built before the dialog, so a failure leaves no dialog to clean up.
  const MessageRef request = BuildRenameRequest(items, typeName);
  if (!request) return nullptr;
  auto* dialog = new OrvInputDialog(true, title, prompt, currentName, parent);
  dialog->setModal(false);
  if (receiver != nullptr && member != nullptr) {
    // The string-based connect lets callers name a slot of a class unknown here; `member` must
    // come from SLOT() with matching argument types. It is connected before Go, so no answer can
    // be missed.
    QObject::connect(dialog, SIGNAL(OptionChosen(int, QString, msgkit::MessageRef, int, int)), receiver, member);
  }
  dialog->Go(kind, 0, request);
  return dialog;
}

}  // namespace msgkit
