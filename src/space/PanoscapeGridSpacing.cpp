// PanoscapeGridSpacing.cpp — the major and minor line counts of a Panoscape map grid.
#include "space/PanoscapeGridSpacing.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

namespace msgkit {

namespace {

// Saves the grid's line counts as repeated int8 entries of one field, named by the caller's key
// plus "_gs", and reads them back by index, so both directions need the same key and order.
String SpacingFieldName(const char* keyName) {
  return String(keyName) + "_gs";
}

}  // namespace

int32_t PanoscapeGridSpacing::SaveToMessage(Message& message, const char* keyName) const {
  const String name = SpacingFieldName(keyName);
  for (const uint8_t value : values_) {
    if (message.AppendInt8(name, int8_t(value)) != 0) return -1;
  }
  return 0;
}

void PanoscapeGridSpacing::RestoreFromMessage(const Message& message, const char* keyName) {
  const String name = SpacingFieldName(keyName);
  for (uint32_t i = 0; i < kNumValues; ++i) {
    int8_t value = 0;
    // A missing entry keeps its current value. The cast reverses the one made when saving: 200 is
    // stored as -56.
    if (message.ReadInt8(name, i, value) == 0) values_[i] = uint8_t(value);
  }
}

QString PanoscapeGridSpacing::ToString() const {
  return QStringLiteral("%1, %2, %3, %4").arg(values_[0]).arg(values_[1]).arg(values_[2]).arg(values_[3]);
}

}  // namespace msgkit
