// RenameRequest.h — the dialog that asks for a new name for the selected map items.
#pragma once

#include "msgkit/message/Message.h"

#include <QList>
#include <QString>

#include <cstdint>

class QGraphicsItem;
class QObject;
class QWidget;

namespace msgkit {

class OrvInputDialog;

/// A request (what-code 0) with "type" and, for each labelled item in list order, its id
/// in "ids" and in "nids" a link's source node id (-1 for other items). Null when out of
/// memory (logged).
[[nodiscard]] MessageRef BuildRenameRequest(const QList<QGraphicsItem*>& items, const QString& typeName);

/// Opens a non-modal rename dialog over `parent`: "Rename <type>" asking for a new name
/// "for this <singular>." or, with several items, "for these <plural>.", starting from
/// `currentName`. Its answer (OptionChosen, with `kind` as first value and the request as
/// context) goes to `receiver`'s `member` slot. Null (no dialog) when out of memory.
OrvInputDialog* AskForNewName(QWidget* parent, const QString& currentName, const QList<QGraphicsItem*>& items,
                              int32_t kind, const QString& singular, const QString& plural, const QObject* receiver,
                              const char* member);

}  // namespace msgkit
