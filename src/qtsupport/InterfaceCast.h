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
  thread_local std::unordered_map<const std::type_info*, ptrdiff_t> offsets;
  const std::type_info* type = &typeid(*object);
  auto* complete = static_cast<char*>(dynamic_cast<void*>(object));
  const auto found = offsets.find(type);
  if (found != offsets.end()) {
    return found->second == kNotThere ? nullptr : reinterpret_cast<Interface*>(complete + found->second);
  }
  Interface* cast = dynamic_cast<Interface*>(object);
  offsets.emplace(type, cast == nullptr ? kNotThere : reinterpret_cast<char*>(cast) - complete);
  return cast;
}

template <class Interface>
[[nodiscard]] const Interface* CastToInterface(const QObject* object) {
  return CastToInterface<Interface>(const_cast<QObject*>(object));
}

}  // namespace msgkit
