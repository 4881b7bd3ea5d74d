// InterfaceCast.h — a cross cast from QObject to one of our interfaces, remembered per dynamic type.
#pragma once

#include <QObject>

#include <climits>
#include <cstddef>
#include <typeinfo>
#include <unordered_map>

namespace msgkit {

/// dynamic_cast<Interface*>(object), for walks over widget trees that cast every object.
/// A cross cast through a widget's many bases costs a search of its type graph; the
/// interface lies at the same offset in every object of one dynamic type, so the offset
/// is found once per type (and thread) and then added. Needs no virtual inheritance on
/// the way to `Interface`, which the GUI classes do not use.
template <class Interface>
[[nodiscard]] Interface* CastToInterface(QObject* object) {
  if (object == nullptr) return nullptr;
  constexpr ptrdiff_t kNotThere = PTRDIFF_MIN;
  // A tree walk meets long runs of one type (a strip's cells): the type met last answers
  // without a look-up in the map.
  thread_local const std::type_info* lastType = nullptr;
  thread_local ptrdiff_t lastOffset = kNotThere;
  thread_local std::unordered_map<const std::type_info*, ptrdiff_t> offsets;
  const std::type_info* type = &typeid(*object);
  auto* complete = static_cast<char*>(dynamic_cast<void*>(object));
  if (type != lastType) {
    auto found = offsets.find(type);
    if (found == offsets.end()) {
      Interface* cast = dynamic_cast<Interface*>(object);
      found = offsets.emplace(type, cast == nullptr ? kNotThere : reinterpret_cast<char*>(cast) - complete).first;
    }
    lastType = type;
    lastOffset = found->second;
  }
  return lastOffset == kNotThere ? nullptr : reinterpret_cast<Interface*>(complete + lastOffset);
}

template <class Interface>
[[nodiscard]] const Interface* CastToInterface(const QObject* object) {
  return CastToInterface<Interface>(const_cast<QObject*>(object));
}

}  // namespace msgkit
