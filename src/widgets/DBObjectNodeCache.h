// DBObjectNodeCache.h — the database objects of one project folder, by id, as their nodes last arrived.
#pragma once

#include "db/OrvDBObject.h"
#include "msgkit/message/Message.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace msgkit {

/// Owns one object per node id of a watched folder, kept in ascending id order so that
/// a position in the cache is a position in a list shown to the user. Shared by the
/// object choosers and menus that show a folder's objects. Not thread-safe; no Qt.
class DBObjectNodeCache {
 public:
  DBObjectNodeCache() = default;
  DBObjectNodeCache(const DBObjectNodeCache&) = delete;
  DBObjectNodeCache& operator=(const DBObjectNodeCache&) = delete;

  /// The id named by a node path: the decimal number of its last component (the whole
  /// text without a "/"), or -1 when that component does not begin with a digit.
  [[nodiscard]] static int32_t ParseObjectIdFromPath(const char* path);
  [[nodiscard]] static int32_t ParseObjectId(const char* name);

  /// Restores `object` from `data` and keeps it under `id`, replacing (and deleting) the
  /// object held before. Returns the id's position, or -1 when the object does not
  /// restore (the cache is then unchanged). `wasNew` tells whether the id is new.
  [[nodiscard]] int32_t Store(int32_t id, std::unique_ptr<OrvDBObject> object, const Message& data, bool& wasNew);
  /// Deletes the object of `id`; its former position, or -1 when it was not held.
  int32_t Remove(int32_t id);
  void Clear() { objects_.clear(); }

  [[nodiscard]] uint32_t GetNumObjects() const { return uint32_t(objects_.size()); }
  /// The position of `id`, or -1.
  [[nodiscard]] int32_t IndexOf(int32_t id) const;
  /// The id at `position`, or -1 past the end.
  [[nodiscard]] int32_t GetIdAt(int32_t position) const;
  /// The object at `position`, or null past the end.
  [[nodiscard]] const OrvDBObject* GetObjectAt(int32_t position) const;
  /// The object of `id`, or null.
  [[nodiscard]] const OrvDBObject* GetObject(int32_t id) const { return GetObjectAt(IndexOf(id)); }

 private:
  [[nodiscard]] std::vector<std::pair<int32_t, std::unique_ptr<OrvDBObject>>>::const_iterator LowerBound(int32_t id) const;

  std::vector<std::pair<int32_t, std::unique_ptr<OrvDBObject>>> objects_;  // ascending ids
};

}  // namespace msgkit
