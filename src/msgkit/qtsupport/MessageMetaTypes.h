// MessageMetaTypes.h — messages and strings as Qt meta types, for signals, queued calls and QVariant.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <QMetaType>

// Declared once, here: every header whose signals carry these includes this first, so no
// moc output instantiates the meta type before it is declared.
Q_DECLARE_METATYPE(msgkit::MessageRef)
Q_DECLARE_METATYPE(msgkit::String)
