// A map from names to values that keeps the order the names were first added in, so the bees of a
// project file come back, and are written again, in the order the file lists them. Lookups go
// through a hash index: building one of many thousand names stays linear.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace marplune::project {

template <typename T>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<std::string, T>;

  InsertionOrderedMap() = default;
  InsertionOrderedMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) insert_or_assign(entry.first, entry.second);
  }

  // A name added before keeps its place and takes the new value.
  void insert_or_assign(std::string name, T value) {
    const auto [slot, added] = index_.try_emplace(name, entries_.size());
    if (added) {
      entries_.emplace_back(std::move(name), std::move(value));
    } else {
      entries_[slot->second].second = std::move(value);
    }
  }
  // Null when the name is not there.
  const T* find(const std::string& name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Equal when the same names hold the same values in the same order.
  bool operator==(const InsertionOrderedMap& other) const { return entries_ == other.entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace marplune::project
