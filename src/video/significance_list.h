// The list of position ranges that transform coefficients and residues are coded through. Each
// pass walks the list; a coder decides every bit (by reading it, or, when writing, from the
// values) and codes the values that become significant.
#pragma once

#include <cstdint>

namespace vexa {

class SignificanceList {
 public:
  enum State : uint8_t { kGroup = 0, kSplit = 1, kQuad = 2, kSingle = 3 };

  // Up to six initial entries (position, state).
  void Start(const uint8_t* positions, const State* states, uint32_t count) {
    head_ = tail_ = kFrontRoom;
    for (uint32_t i = 0; i < count; ++i) entries_[tail_++] = Entry(positions[i], states[i]);
  }

  // One pass. Coder provides: bool Test(first, count) (are positions first.. first+count-1
  // significant), bool Defer(position) (true: keep it as a single for a later pass), and
  // bool Value(position) (code the value; false stops the walk). Returns false when stopped.
  template <class Coder>
  bool Scan(Coder& coder) {
    // Entries that stay are moved down over the emptied ones, in order, so that later passes
    // walk only live entries; appends go to the end and are visited in the same pass.
    const uint32_t first = head_;  // entries put at the front during the pass wait for the next
    uint32_t kept = first;
    for (uint32_t i = first; i < tail_; ++i) {
      uint8_t entry = entries_[i];
      bool stays = true;
      while (true) {
        const uint32_t p = entry >> 2;
        const uint32_t state = entry & 3;
        if (!coder.Test(p, kSpan[state])) break;
        if (state == kGroup) {
          if (!Quad(coder, p)) return false;
          entry = Entry(p + 4, kSplit);  // examined again at once
        } else if (state == kSplit) {
          entry = Entry(p, kQuad);  // examined again at once
          for (uint32_t q = 4; q < 16; q += 4) entries_[tail_++] = Entry(p + q, kQuad);
        } else {
          stays = false;
          if (state == kQuad ? !Quad(coder, p) : !coder.Value(p)) return false;
          break;
        }
      }
      if (stays) entries_[kept++] = entry;
    }
    tail_ = kept;
    return true;
  }

 private:
  // Every position is put at the front as a single at most once, and each of the three groups
  // appends three quads once.
  static constexpr uint32_t kFrontRoom = 64;
  static constexpr uint32_t kSpan[4] = {20, 16, 4, 1};

  static uint8_t Entry(uint32_t position, uint32_t state) {
    return static_cast<uint8_t>(position << 2 | state);
  }

  template <class Coder>
  bool Quad(Coder& coder, uint32_t p) {
    for (uint32_t i = 0; i < 4; ++i) {
      if (coder.Defer(p + i)) {
        entries_[--head_] = Entry(p + i, kSingle);
      } else if (!coder.Value(p + i)) {
        return false;
      }
    }
    return true;
  }

  uint8_t entries_[kFrontRoom + 6 + 9];
  uint32_t head_ = kFrontRoom, tail_ = kFrontRoom;
};

// The initial lists.
inline void StartCoefficientList(SignificanceList* list) {
  static constexpr uint8_t kPositions[] = {4, 24, 44, 1, 2, 3};
  static constexpr SignificanceList::State kStates[] = {
      SignificanceList::kGroup,  SignificanceList::kGroup,  SignificanceList::kGroup,
      SignificanceList::kSingle, SignificanceList::kSingle, SignificanceList::kSingle};
  list->Start(kPositions, kStates, 6);
}
inline void StartResidueList(SignificanceList* list) {
  static constexpr uint8_t kPositions[] = {4, 24, 44, 0};
  static constexpr SignificanceList::State kStates[] = {
      SignificanceList::kGroup, SignificanceList::kGroup, SignificanceList::kGroup,
      SignificanceList::kQuad};
  list->Start(kPositions, kStates, 4);
}

}  // namespace vexa
