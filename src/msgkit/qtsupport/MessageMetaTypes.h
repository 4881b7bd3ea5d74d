// MessageMetaTypes.h — Message references and Strings as Qt meta-types, for every signal that carries them.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#endif

#include <QMetaType>

// Declared before any signal's meta-object uses the types, so one declaration serves the
// whole program (a later one would specialize after an instantiation).
Q_DECLARE_METATYPE(msgkit::MessageRef)
Q_DECLARE_METATYPE(msgkit::String)
