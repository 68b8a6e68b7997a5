// Automatic layout: horizontal, vertical and grid groups arrange the active children of their
// object before those children are laid out; ContentSizeFitter sizes a rect to what its layout
// group (or Text) needs. Children are placed from the upper-left corner: the group writes their
// anchors (0, 1), anchored position and size.
#pragma once

#include "engine/core/component.h"
#include "engine/ui/font.h"

namespace engine::ui {

class RectTransform;

struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
  static void Reflect(StructBuilder<RectOffset>& t);
};

class LayoutGroup : public Component {
  ENGINE_COMPONENT(LayoutGroup)
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Positions the children (called by the layout pass, parent first).
  virtual void Arrange() {}
  // The size the group needs for its children (canvas units).
  virtual Vector2 PreferredSize() const { return {0, 0}; }
  static void Reflect(TypeBuilder<LayoutGroup>& t);

 protected:
  void Children(std::vector<RectTransform*>& out) const;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  ENGINE_COMPONENT(HorizontalOrVerticalLayoutGroup)
 public:
  float spacing = 0;
  bool childControlWidth = false;   // false: children keep their own size on that axis
  bool childControlHeight = false;
  bool childForceExpandWidth = false;
  bool childForceExpandHeight = false;

  void Arrange() override;
  Vector2 PreferredSize() const override;
  static void Reflect(TypeBuilder<HorizontalOrVerticalLayoutGroup>& t);

 protected:
  virtual bool isVertical() const { return false; }
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  ENGINE_COMPONENT(HorizontalLayoutGroup)
 public:
  static void Reflect(TypeBuilder<HorizontalLayoutGroup>& t);
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  ENGINE_COMPONENT(VerticalLayoutGroup)
 public:
  static void Reflect(TypeBuilder<VerticalLayoutGroup>& t);

 protected:
  bool isVertical() const override { return true; }
};

class GridLayoutGroup : public LayoutGroup {
  ENGINE_COMPONENT(GridLayoutGroup)
 public:
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
  Vector2 cellSize{100, 100};
  Vector2 spacing{0, 0};
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  void Arrange() override;
  Vector2 PreferredSize() const override;
  bool OnValidate() override;
  static void Reflect(TypeBuilder<GridLayoutGroup>& t);

 private:
  void Grid(int count, int& cols, int& rows) const;
};

class ContentSizeFitter : public Component {
  ENGINE_COMPONENT(ContentSizeFitter)
 public:
  enum class FitMode { Unconstrained, PreferredSize };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  void Fit();  // called by the layout pass after the object's own group arranged
  static void Reflect(TypeBuilder<ContentSizeFitter>& t);
};

}  // namespace engine::ui
