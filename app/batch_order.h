// Rows in argument order from runs that end in any order: a row is handed
// on as soon as every earlier row has been, and only rows waiting for an
// earlier one are held.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

namespace zel::app {

template <typename Row>
class InOrder {
 public:
  explicit InOrder(std::function<void(Row&&)> emit) : emit_(std::move(emit)) {}

  // The row of argument `index` (from 0); each index once.
  void Add(std::size_t index, Row&& row) {
    waiting_.emplace(index, std::move(row));
    for (auto it = waiting_.begin(); it != waiting_.end() && it->first == next_; ++next_) {
      emit_(std::move(it->second));
      it = waiting_.erase(it);
    }
  }

  // Rows held for an earlier one.
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  std::function<void(Row&&)> emit_;
  std::map<std::size_t, Row> waiting_;
  std::size_t next_ = 0;
};

}  // namespace zel::app
