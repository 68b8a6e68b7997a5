/*
 * Arranges the children of a rect as a row, a column or a grid, and resizes a rect to fit its
 * content. Both kinds of group gather their active children afresh through Children(), measure
 * them in PreferredSize() and position them in Arrange(), which ends in Place(). Offsets are
 * worked out with y growing downward from the upper-left corner, and only Place() turns them into
 * anchored positions. ContentSizeFitter::Fit() asks the same PreferredSize(), so fitting and
 * arranging count padding and spacing alike.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"

namespace engine::ui {

namespace {
// Places a child's rect with its upper-left corner at (x, -y) from the parent's upper-left.
void Place(RectTransform* c, float x, float y, float w, float h) {
  AnchorLayout l = c->layout();
  // With both anchors on one point, sizeDelta is the real size, whatever size the parent has.
  l.anchorMin = l.anchorMax = {0, 1};
  l.sizeDelta = {w, h};
  // The anchored position locates the pivot, not the corner. A 100x40 child at x 10, y 20 with
  // pivot (0.5, 0.5) gets (60, -40).
  l.anchoredPosition = {x + l.pivot.x * w, -(y + (1 - l.pivot.y) * h)};
  c->setLayout(l);
}

// Offset of a block of `used` inside `avail` for the alignment column (0 left, 1 centre, 2 right).
float AlignOffset(float avail, float used, int slot) { return slot == 0 ? 0 : (avail - used) * (slot == 1 ? 0.5f : 1.0f); }
}  // namespace

void LayoutGroup::Children(std::vector<RectTransform*>& out) const {
  out.clear();
  Transform* t = transform();
  for (int i = 0; i < t->childCount(); ++i) {
    Object* o = t->GetChild(i)->gameObject();
    // Inactive children take no room, and children without a RectTransform are passed over.
    if (!o->activeSelf()) continue;
    if (RectTransform* rt = o->GetComponent<RectTransform>()) out.push_back(rt);
  }
}

// ---------------------------------------------------------------------------------------------
Vector2 HorizontalOrVerticalLayoutGroup::PreferredSize() const {
  std::vector<RectTransform*> kids;
  Children(kids);
  const int axis = isVertical() ? 1 : 0;
  Vector2 size{0};
  for (RectTransform* c : kids) {
    const Vector2 s = c->sizeDelta();
    // Sizes add up along the main axis and the largest child decides the other. Children of 50x20
    // and 30x40 in a row with spacing 10 need 90x40 plus padding.
    size[axis] += s[axis];
    size[1 - axis] = std::max(size[1 - axis], s[1 - axis]);
  }
  // The size is unsigned, so without the empty test the subtraction would wrap to a huge number.
  if (!kids.empty()) size[axis] += spacing * (kids.size() - 1);
  return size + Vector2{padding.left + padding.right, padding.top + padding.bottom};
}

void HorizontalOrVerticalLayoutGroup::Arrange() {
  RectTransform* self = GetComponent<RectTransform>();
  if (!self) return;
  std::vector<RectTransform*> kids;
  Children(kids);
  if (kids.empty()) return;
  const Rect r = self->rect();
  const Vector2 inner{r.width - padding.left - padding.right, r.height - padding.top - padding.bottom};
  const bool v = isVertical();
  const int axis = v ? 1 : 0, cross = 1 - axis;
  const bool controlMain = v ? childControlHeight : childControlWidth;
  const bool controlCross = v ? childControlWidth : childControlHeight;
  const bool expandMain = v ? childForceExpandHeight : childForceExpandWidth;
  const bool expandCross = v ? childForceExpandWidth : childForceExpandHeight;

  // Main-axis sizes: the children's own sizes; expanded to share the free room when forced.
  std::vector<float> main(kids.size());
  float used = spacing * (kids.size() - 1);
  for (size_t i = 0; i < kids.size(); ++i) used += (main[i] = kids[i]->sizeDelta()[axis]);
  // Both flags are needed to resize along the main axis. An inner width of 320 with three children
  // and spacing 10 gives each 100, and used then fills the room, so the alignment offset becomes
  // 0.
  if (expandMain && controlMain) {
    const float each = (inner[axis] - spacing * (kids.size() - 1)) / kids.size();
    for (float& m : main) m = std::max(0.0f, each);
    used = inner[axis];
  }
  const int a = static_cast<int>(childAlignment);
  // The alignment counts row by row from 0 to 8: 5 splits into column 2 and row 1, which is right
  // and middle.
  const int col = a % 3, row = a / 3;
  const int mainSlot = v ? row : col, crossSlot = v ? col : row;
  float pos = AlignOffset(inner[axis], used, mainSlot);
  if (expandMain && !controlMain && kids.size() > 1) {
    // Children keep their size; the free room goes between them.
    const float extra = std::max(0.0f, inner[axis] - used) / kids.size();
    // Half a share goes before the first child. With 320 of room, three children of 60 and spacing
    // 10, used is 200 and extra is 40, so they start at 20, 130 and 240, leaving 20 at the end.
    pos = extra * 0.5f;
    for (size_t i = 0; i < kids.size(); ++i) {
      // A child is stretched across only when the group both controls and expands that axis;
      // otherwise it keeps its own size and is aligned.
      float crossSize = (controlCross && expandCross) ? inner[cross] : kids[i]->sizeDelta()[cross];
      float crossPos = AlignOffset(inner[cross], crossSize, crossSlot);
      float x = v ? crossPos : pos, y = v ? pos : crossPos;
      Place(kids[i], padding.left + x, padding.top + y, v ? crossSize : main[i], v ? main[i] : crossSize);
      pos += main[i] + spacing + extra;
    }
    return;
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    const float crossSize = (controlCross && expandCross) ? inner[cross] : kids[i]->sizeDelta()[cross];
    const float crossPos = AlignOffset(inner[cross], crossSize, crossSlot);
    const float x = v ? crossPos : pos, y = v ? pos : crossPos;
    Place(kids[i], padding.left + x, padding.top + y, v ? crossSize : main[i], v ? main[i] : crossSize);
    pos += main[i] + spacing;
  }
}

// ---------------------------------------------------------------------------------------------
bool GridLayoutGroup::OnValidate() {
  if (constraintCount < 1) {
    Log::Warning("GridLayoutGroup on '{}': constraintCount {} raised to 1", gameObject()->path(), constraintCount);
    constraintCount = 1;
  }
  cellSize = glm::max(cellSize, Vector2(0));
  return true;
}

void GridLayoutGroup::Grid(int count, int& cols, int& rows) const {
  // Repeats the lower bound of OnValidate(), so the divisions below hold even if the field was
  // changed afterwards.
  const int n = std::max(1, constraintCount);
  if (constraint == Constraint::FixedColumnCount) {
    cols = n;
    // Rounds up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
    rows = (count + n - 1) / n;
  } else if (constraint == Constraint::FixedRowCount) {
    rows = n;
    cols = (count + n - 1) / n;
  } else {
    RectTransform* self = GetComponent<RectTransform>();
    const float w = self ? self->rect().width - padding.left - padding.right : cellSize.x;
    // The last column needs no spacing after it, so one spacing is added to the width. For width
    // 320, cells of 100 and spacing 10 this is 330 / 110 = 3 columns; the small term keeps
    // rounding error from losing the third.
    cols = std::max(1, static_cast<int>(std::floor((w + spacing.x + 1e-3f) / (cellSize.x + spacing.x))));
    rows = (count + cols - 1) / cols;
  }
}

Vector2 GridLayoutGroup::PreferredSize() const {
  std::vector<RectTransform*> kids;
  Children(kids);
  int cols = 0, rows = 0;
  Grid(static_cast<int>(kids.size()), cols, rows);
  // Columns that no child reaches do not widen the result.
  cols = std::min(cols, std::max(1, static_cast<int>(kids.size())));
  return {padding.left + padding.right + cols * cellSize.x + std::max(0, cols - 1) * spacing.x,
          padding.top + padding.bottom + rows * cellSize.y + std::max(0, rows - 1) * spacing.y};
}

void GridLayoutGroup::Arrange() {
  RectTransform* self = GetComponent<RectTransform>();
  if (!self) return;
  std::vector<RectTransform*> kids;
  Children(kids);
  if (kids.empty()) return;
  int cols = 0, rows = 0;
  Grid(static_cast<int>(kids.size()), cols, rows);
  const Rect r = self->rect();
  // Alignment goes by the columns in use, so two children in a five-column grid are centred as a
  // block of two.
  const int usedCols = std::min(cols, static_cast<int>(kids.size()));
  const float usedW = usedCols * cellSize.x + (usedCols - 1) * spacing.x;
  const float usedH = rows * cellSize.y + (rows - 1) * spacing.y;
  const int a = static_cast<int>(childAlignment);
  const float x0 = padding.left + AlignOffset(r.width - padding.left - padding.right, usedW, a % 3);
  const float y0 = padding.top + AlignOffset(r.height - padding.top - padding.bottom, usedH, a / 3);
  // Rows fill left to right from the upper-left corner (row-major).
  for (size_t i = 0; i < kids.size(); ++i) {
    const int cx = static_cast<int>(i) % cols, cy = static_cast<int>(i) / cols;
    Place(kids[i], x0 + cx * (cellSize.x + spacing.x), y0 + cy * (cellSize.y + spacing.y), cellSize.x, cellSize.y);
  }
}

// ---------------------------------------------------------------------------------------------
void ContentSizeFitter::Fit() {
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  Vector2 pref{0};
  // The group is asked before the text, and the size is taken once, before either axis changes. An
  // axis whose mode is not PreferredSize keeps its size.
  if (LayoutGroup* g = GetComponent<LayoutGroup>()) pref = g->PreferredSize();
  else if (Text* t = GetComponent<Text>()) pref = t->preferredSize();
  else return;
  if (horizontalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, pref.x);
  if (verticalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, pref.y);
}

}  // namespace engine::ui
