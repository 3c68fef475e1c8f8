#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

// The answers to the last few questions asked of a search. The player looks at the Board many
// times a second, mostly at one that has not changed since the last look, and the searches
// depend on nothing but what they are asked: an answer kept is the answer the search would give.
template <typename Question, typename Answer, size_t Size>
class Recent {
 public:
  const Answer* Find(const Question& q) const {
    for (const auto& kept : kept_)
      if (kept && kept->first == q) return &kept->second;
    return nullptr;
  }
  // Keeps a new answer in place of the oldest.
  const Answer& Keep(Question q, Answer a) {
    auto& slot = kept_[next_];
    next_ = (next_ + 1) % Size;
    slot.emplace(std::move(q), std::move(a));
    return slot->second;
  }

 private:
  std::array<std::optional<std::pair<Question, Answer>>, Size> kept_{};
  size_t next_ = 0;
};
