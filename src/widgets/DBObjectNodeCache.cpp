// DBObjectNodeCache.cpp — ids parsed from node paths and objects kept in id order.
#include "widgets/DBObjectNodeCache.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace msgkit {

// Turns node paths into object ids and keeps the objects in a vector sorted by id. Storing,
// removing and finding by id share one binary search, LowerBound, which needs ascending order.
// Inserting or removing an object shifts those behind it, so a returned position holds only until
// the next such change.
int32_t DBObjectNodeCache::ParseObjectIdFromPath(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return ParseObjectId(slash != nullptr ? slash + 1 : path);
}

int32_t DBObjectNodeCache::ParseObjectId(const char* name) {
  // Rejects an empty name and also a minus sign, which from_chars would accept. Text after the
  // digits is ignored: "12abc" gives 12.
  if (*name < '0' || *name > '9') return -1;
  int32_t id = -1;
  // A number past the int32 range names no object either.
  if (std::from_chars(name, name + std::strlen(name), id).ec != std::errc()) return -1;
  return id;
}

std::vector<std::pair<int32_t, std::unique_ptr<OrvDBObject>>>::const_iterator DBObjectNodeCache::LowerBound(
    int32_t id) const {
  return std::lower_bound(objects_.begin(), objects_.end(), id,
                          [](const auto& entry, int32_t key) { return entry.first < key; });
}

int32_t DBObjectNodeCache::Store(int32_t id, std::unique_ptr<OrvDBObject> object, const Message& data, bool& wasNew) {
  wasNew = false;
  if (!object || object->SetFromMessage(data) != 0) return -1;
  const auto found = LowerBound(id);
  // Computed before the emplace below, which invalidates `found`.
  const auto position = found - objects_.cbegin();
  if (found != objects_.cend() && found->first == id) {
    objects_[size_t(position)].second = std::move(object);  // the replaced object goes here
    return int32_t(position);
  }
  objects_.emplace(found, id, std::move(object));
  wasNew = true;
  return int32_t(position);
}

int32_t DBObjectNodeCache::Remove(int32_t id) {
  const auto found = LowerBound(id);
  if (found == objects_.cend() || found->first != id) return -1;
  // Taken before the erase, which invalidates `found`.
  const int32_t position = int32_t(found - objects_.cbegin());
  objects_.erase(found);
  return position;
}

int32_t DBObjectNodeCache::IndexOf(int32_t id) const {
  const auto found = LowerBound(id);
  return found != objects_.cend() && found->first == id ? int32_t(found - objects_.cbegin()) : -1;
}

int32_t DBObjectNodeCache::GetIdAt(int32_t position) const {
  return position >= 0 && size_t(position) < objects_.size() ? objects_[size_t(position)].first : -1;
}

const OrvDBObject* DBObjectNodeCache::GetObjectAt(int32_t position) const {
  // The sign is tested before the cast to size_t. GetObject relies on this: an unknown id arrives
  // as -1 and yields null.
  return position >= 0 && size_t(position) < objects_.size() ? objects_[size_t(position)].second.get() : nullptr;
}

}  // namespace msgkit
