/*
 * Reduces a map of changed 16x16 blocks to a short list of rectangles in output pixels. It starts
 * from the tightest box around the marks and keeps splitting the box whose split leaves out the
 * most unchanged area, until no split helps or the list is full. The boxes are then sorted from
 * top to bottom, scaled for the display option and clipped to the output. The movie caches the
 * list, with a count of -1 meaning that it has yet to be computed.
 */
#include "engine/changed_rects.h"

#include "engine/movie.h"
#include "format/movie_flags.h"

namespace vexa {

namespace {

// Working rectangles are in luma pixels, multiples of 16.
struct Box {
  uint32_t x, y, width, height;
  uint64_t Area() const { return uint64_t{width} * height; }
};

struct Candidate {
  Box box;
  Box first, second;  // its best split
  uint64_t gain;
  bool taken;
};

bool Marked(const ChangedArea& area, uint32_t column, uint32_t row) {
  return area.map[uint64_t{row} * area.mapWidth + column] != 0;
}

bool RowMarked(const ChangedArea& area, uint32_t row, uint32_t left, uint32_t right) {
  for (uint32_t c = left; c < right; ++c) {
    if (Marked(area, c, row)) return true;
  }
  return false;
}

bool ColumnMarked(const ChangedArea& area, uint32_t column, uint32_t top, uint32_t bottom) {
  for (uint32_t r = top; r < bottom; ++r) {
    if (Marked(area, column, r)) return true;
  }
  return false;
}

// The tightest block-aligned box inside r holding all of r's marks; false when there are none.
bool BoundingBox(const ChangedArea& area, const Box& r, Box* box) {
  const uint32_t left = r.x / 16, right = (r.x + r.width) / 16;
  uint32_t top = r.y / 16, bottom = (r.y + r.height) / 16;
  while (top < bottom && !RowMarked(area, top, left, right)) ++top;
  // Returns with *box untouched, which SplitGain relies on to keep its zero box for an empty part.
  if (top == bottom) return false;
  while (!RowMarked(area, bottom - 1, left, right)) --bottom;
  // A marked row is known to exist by now, so the column loops stop at a mark and need no bounds
  // test.
  uint32_t first = left, last = right;
  while (!ColumnMarked(area, first, top, bottom)) ++first;
  while (!ColumnMarked(area, last - 1, top, bottom)) --last;
  *box = {first * 16, top * 16, (last - first) * 16, (bottom - top) * 16};
  return true;
}

// Area left out by splitting r into the boxes of its two parts; empty parts count as nothing.
uint64_t SplitGain(const ChangedArea& area, const Box& r, const Box& a, const Box& b, Box* first,
                   Box* second) {
  uint64_t kept = 0;
  *first = *second = Box{0, 0, 0, 0};
  if (BoundingBox(area, a, first)) kept += first->Area();
  if (BoundingBox(area, b, second)) kept += second->Area();
  // Cannot wrap, as both boxes lie inside separate parts of r. A 64x16 strip marked only in its
  // first and last block splits into two 16x16 boxes: 1024 - 512 = 512 saved.
  return r.Area() - kept;
}

uint32_t Half(uint32_t size) {
  // Rounds up to whole blocks: 48 gives 32, leaving 16. A size of 16 would give 16 and leave
  // nothing, hence the callers' test for at least 32.
  return (size / 2 + 15) & ~15u;
}

void ChooseSplit(const ChangedArea& area, Candidate* c) {
  const Box& r = c->box;
  // A single block keeps gain 0 and its split boxes stay unset; they are not read, since only a
  // positive gain is split.
  c->gain = 0;
  bool vertical = false;
  if (r.width >= 32) {
    const uint32_t half = Half(r.width);
    c->gain = SplitGain(area, r, {r.x, r.y, half, r.height},
                        {r.x + half, r.y, r.width - half, r.height}, &c->first, &c->second);
    vertical = true;
  }
  if (r.height >= 32) {
    const uint32_t half = Half(r.height);
    Box top, bottom;
    const uint64_t gain = SplitGain(area, r, {r.x, r.y, r.width, half},
                                    {r.x, r.y + half, r.width, r.height - half}, &top, &bottom);
    // On equal gain the left and right split stays. Without one, the top and bottom split is
    // stored whatever its gain.
    if (!vertical || gain > c->gain) {
      c->gain = gain;
      c->first = top;
      c->second = bottom;
    }
  }
}

ChangedRect Scale(const Box& b, uint32_t displayOption) {
  ChangedRect r{static_cast<int32_t>(b.x), static_cast<int32_t>(b.y), static_cast<int32_t>(b.width),
                static_cast<int32_t>(b.height)};
  // Options 1 and 2 double the height alone, 3 the width alone, 4 and 5 both; other values leave
  // the box as it is.
  const bool doubleHeight =
      displayOption == 1 || displayOption == 2 || displayOption == 4 || displayOption == 5;
  const bool doubleWidth = displayOption == 3 || displayOption == 4 || displayOption == 5;
  if (doubleHeight) r.y *= 2, r.height *= 2;
  if (doubleWidth) r.x *= 2, r.width *= 2;
  return r;
}

}  // namespace

int FindChangedRects(const ChangedArea& area, ChangedRect rects[kMaxChangedRects]) {
  Candidate candidates[kMaxChangedRects];
  int count = 0;
  const Box whole{0, 0, area.lumaWidth & ~15u, area.lumaHeight & ~15u};
  // Comes before the wholePicture case, so a picture without marks yields no rectangle even then.
  if (!BoundingBox(area, whole, &candidates[0].box)) return 0;
  count = 1;
  if (area.wholePicture) {
    candidates[0].box = {0, 0, area.lumaWidth, area.lumaHeight};
  } else {
    ChooseSplit(area, &candidates[0]);
    while (count < kMaxChangedRects) {
      int best = -1;
      for (int i = 0; i < count; ++i) {
        if (candidates[i].gain > 0 && (best < 0 || candidates[i].gain > candidates[best].gain)) {
          best = i;
        }
      }
      if (best < 0) break;
      // Both boxes must be copied out before ChooseSplit below overwrites them. Neither is empty:
      // the box being split was tight, so there are marks at both of its ends.
      candidates[count].box = candidates[best].second;
      candidates[best].box = candidates[best].first;
      ++count;
      // With the list full, the splits of the last two boxes would not be used.
      if (count == kMaxChangedRects) break;
      ChooseSplit(area, &candidates[best]);
      ChooseSplit(area, &candidates[count - 1]);
    }
  }

  for (int i = 0; i < count; ++i) candidates[i].taken = false;
  for (int out = 0; out < count; ++out) {
    int next = -1;
    for (int i = 0; i < count; ++i) {
      if (candidates[i].taken) continue;
      // Orders by y, then x, as long as x stays below 65536: a box at (32, 0) has key 32 and comes
      // before one at (0, 16) with key 1048576.
      const uint64_t key = uint64_t{candidates[i].box.y} * 65536 + candidates[i].box.x;
      if (next < 0 || key < uint64_t{candidates[next].box.y} * 65536 + candidates[next].box.x) {
        next = i;
      }
    }
    candidates[next].taken = true;
    ChangedRect r = Scale(candidates[next].box, area.displayOption);
    // Boxes are made of whole blocks and can reach past the picture: with an output width of 100,
    // a box at 96 is cut from 16 to 4.
    if (r.x + r.width > static_cast<int32_t>(area.outputWidth)) {
      r.width = static_cast<int32_t>(area.outputWidth) - r.x;
    }
    if (r.y + r.height > static_cast<int32_t>(area.outputHeight)) {
      r.height = static_cast<int32_t>(area.outputHeight) - r.y;
    }
    rects[out] = r;
  }
  return count;
}

int ComputeChangedRects(Movie* movie, uint32_t bufferFlags) {
  if (movie == nullptr || (bufferFlags & kBufferWithoutPresentation) != 0) return 0;
  Movie& m = *movie;
  // A kept map reports no rectangles unless MOVIE_NEVER_SKIP is set on the buffer or the movie.
  // The cached count is left alone.
  if (((bufferFlags | m.flags) & MOVIE_NEVER_SKIP) == 0 && m.keepChangedMap != 0) return 0;
  // Later calls reuse the stored rectangles until the count is set back to -1.
  if (m.changedRectCount != -1) return m.changedRectCount;
  const ChangedArea area = {m.changedMap,
                            m.changedMapWidth,
                            m.lumaWidth,
                            m.lumaHeight,
                            m.width,
                            m.height,
                            (m.lastCopyFlags & MOVIE_DISPLAY_OPTION) >> MOVIE_DISPLAY_OPTION_SHIFT,
                            (bufferFlags & kBufferStretched) != 0};
  m.changedRectCount = FindChangedRects(area, m.changedRects);
  return m.changedRectCount;
}

}  // namespace vexa
