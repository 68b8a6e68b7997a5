// Serialized fields of the interface components (what scene files may set) and the module's
// registration: component types, the "sprite:" and "font:" loaders, the default font.
#include <filesystem>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/settings.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/layout.h"
#include "engine/ui/module.h"

// These tables tie the names a scene file may write to enumerator numbers. The numbers are written
// out by hand and have to follow the enum: GridLayoutGroup::Constraint declares Flexible,
// FixedColumnCount and FixedRowCount, hence 0, 1 and 2. Inserting an enumerator in the middle of
// an enum shifts the ones after it, so its table must change in the same edit.
ENGINE_ENUM_NAMES(engine::ui::RenderMode, false, {{"ScreenSpaceOverlay", 0}, {"WorldSpace", 1}})
ENGINE_ENUM_NAMES(engine::ui::ScaleMode, false, {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}})
ENGINE_ENUM_NAMES(engine::ui::ImageType, false, {{"Simple", 0}, {"Sliced", 1}, {"Filled", 2}})
ENGINE_ENUM_NAMES(engine::ui::FillMethod, false, {{"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 2}})
ENGINE_ENUM_NAMES(engine::ui::FillOrigin, false, {{"Start", 0}, {"End", 1}})
ENGINE_ENUM_NAMES(engine::ui::TextAnchor, false,
                  {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3}, {"MiddleCenter", 4},
                   {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8}})
ENGINE_ENUM_NAMES(engine::ui::HorizontalWrapMode, false, {{"Wrap", 0}, {"Overflow", 1}})
ENGINE_ENUM_NAMES(engine::ui::Selectable::Transition, false, {{"None", 0}, {"ColorTint", 1}})
ENGINE_ENUM_NAMES(engine::ui::Scrollbar::Direction, false,
                  {{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}})
ENGINE_ENUM_NAMES(engine::ui::ScrollRect::MovementType, false, {{"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2}})
ENGINE_ENUM_NAMES(engine::ui::GridLayoutGroup::Constraint, false,
                  {{"Flexible", 0}, {"FixedColumnCount", 1}, {"FixedRowCount", 2}})
ENGINE_ENUM_NAMES(engine::ui::ContentSizeFitter::FitMode, false, {{"Unconstrained", 0}, {"PreferredSize", 1}})

namespace engine::ui {

// The strings are the names used in files and the member pointers say where the values go. A
// member can be renamed freely, but changing a string breaks files that use it. These members are
// bound directly, so no setter runs when a value is written.
void RectTransform::Reflect(TypeBuilder<RectTransform>& t) {
  t.Field("anchorMin", &RectTransform::anchorMin_)
      .Field("anchorMax", &RectTransform::anchorMax_)
      .Field("pivot", &RectTransform::pivot_)
      .Field("anchoredPosition", &RectTransform::anchoredPosition_)
      .Field("sizeDelta", &RectTransform::sizeDelta_);
}

// The fields matter in different modes: sortingOrder orders the screen-space canvases, while
// world-space ones are projected through their camera and drawn farthest first.
void Canvas::Reflect(TypeBuilder<Canvas>& t) {
  t.Field("renderMode", &Canvas::renderMode)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("worldCamera", &Canvas::worldCamera);
}

void CanvasScaler::Reflect(TypeBuilder<CanvasScaler>& t) {
  t.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .Field("scaleFactor", &CanvasScaler::scaleFactor);
}

void CanvasGroup::Reflect(TypeBuilder<CanvasGroup>& t) {
  t.Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

void Spin::Reflect(TypeBuilder<Spin>& t) { t.Field("degreesPerSecond", &Spin::degreesPerSecond); }

void AlphaPulse::Reflect(TypeBuilder<AlphaPulse>& t) {
  t.Field("minAlpha", &AlphaPulse::minAlpha).Field("maxAlpha", &AlphaPulse::maxAlpha).Field("period", &AlphaPulse::period);
}

// Only the authored colour is exposed. The tint that FinalColor multiplies in is run-time state,
// so it cannot be set from a file under this list.
void Graphic::Reflect(TypeBuilder<Graphic>& t) {
  t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

// Base brings in the Graphic fields, so color and raycastTarget need no repeating here. fillAmount
// is written straight to its private member, so the range check for a loaded value is the one in
// Image::OnValidate: 1.5 in a file is reported and clamped to 1.
void Image::Reflect(TypeBuilder<Image>& t) {
  t.Base<Graphic>()
      .Field("sprite", &Image::sprite)
      .Field("imageType", &Image::imageType)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("fillAmount", &Image::fillAmount_)
      .Field("preserveAspect", &Image::preserveAspect)
      .Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold);
}

// The external texture handle is not listed: code sets it at run time, and Draw then prefers it to
// the texture named here.
void RawImage::Reflect(TypeBuilder<RawImage>& t) {
  t.Base<Graphic>().Field("texture", &RawImage::texture).Field("uvRect", &RawImage::uvRect);
}

// Some values have a special meaning when drawn: an outlineWidth of 0 stands for a tenth of the
// font size, and an outline or shadow colour with alpha 0 turns that effect off. Leaving font out
// selects the module's default font.
void Text::Reflect(TypeBuilder<Text>& t) {
  t.Base<Graphic>()
      .Field("text", &Text::text)
      .Field("font", &Text::font)
      .Field("fontSize", &Text::fontSize)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("alignment", &Text::alignment)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("outlineColor", &Text::outlineColor)
      .Field("outlineWidth", &Text::outlineWidth)
      .Field("shadowColor", &Text::shadowColor)
      .Field("shadowOffset", &Text::shadowOffset);
}

// A plain value nested in a component, so it takes a StructBuilder and has no entry in
// RegisterUiTypes. Files reach it through the colors field of Selectable.
void ColorBlock::Reflect(StructBuilder<ColorBlock>& t) {
  t.Field("normalColor", &ColorBlock::normalColor)
      .Field("highlightedColor", &ColorBlock::highlightedColor)
      .Field("pressedColor", &ColorBlock::pressedColor)
      .Field("selectedColor", &ColorBlock::selectedColor)
      .Field("disabledColor", &ColorBlock::disabledColor)
      .Field("colorMultiplier", &ColorBlock::colorMultiplier)
      .Field("fadeDuration", &ColorBlock::fadeDuration);
}

void Selectable::Reflect(TypeBuilder<Selectable>& t) {
  t.Field("interactable", &Selectable::interactable)
      .Field("transition", &Selectable::transition)
      .Field("colors", &Selectable::colors)
      .Field("targetGraphic", &Selectable::targetGraphic)
      .Field("pressedScale", &Selectable::pressedScale)
      .Field("scaleDuration", &Selectable::scaleDuration);
}

// The file name and the member differ: onClick in a file fills onClickCalls.
void Button::Reflect(TypeBuilder<Button>& t) { t.Base<Selectable>().Field("onClick", &Button::onClickCalls); }

// The value and size fields bypass any setter, as they are bound to the private members. The
// Selectable fields, including the nested colour block, come in through Base.
void Scrollbar::Reflect(TypeBuilder<Scrollbar>& t) {
  t.Base<Selectable>()
      .Field("handleRect", &Scrollbar::handleRect)
      .Field("direction", &Scrollbar::direction)
      .Field("value", &Scrollbar::value_)
      .Field("size", &Scrollbar::size_);
}

void ScrollRect::Reflect(TypeBuilder<ScrollRect>& t) {
  t.Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("elasticity", &ScrollRect::elasticity)
      .Field("inertia", &ScrollRect::inertia)
      .Field("decelerationRate", &ScrollRect::decelerationRate)
      .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
      .Field("verticalScrollbar", &ScrollRect::verticalScrollbar);
}

// Used as a nested value: a layout group's padding field holds these four numbers. Sides left out
// of the struct's initialiser default to 0.
void RectOffset::Reflect(StructBuilder<RectOffset>& t) {
  t.Field("left", &RectOffset::left).Field("right", &RectOffset::right).Field("top", &RectOffset::top).Field("bottom", &RectOffset::bottom);
}

// Shared by the row, column and grid groups, which reach it through their Base calls; a field
// added here appears in all of them.
void LayoutGroup::Reflect(TypeBuilder<LayoutGroup>& t) {
  t.Field("padding", &LayoutGroup::padding).Field("childAlignment", &LayoutGroup::childAlignment);
}

// The four flags start out false, so a group that names none of them leaves its children at their
// own size and does not force them to expand.
void HorizontalOrVerticalLayoutGroup::Reflect(TypeBuilder<HorizontalOrVerticalLayoutGroup>& t) {
  t.Base<LayoutGroup>()
      .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
      .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
      .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight)
      .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth)
      .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight);
}
// No fields of their own: the two classes differ in the isVertical override, so the direction is
// chosen by the component type a file names and not by a value. The Base chain reaches LayoutGroup
// through the shared class, which brings in padding and childAlignment as well.
void HorizontalLayoutGroup::Reflect(TypeBuilder<HorizontalLayoutGroup>& t) { t.Base<HorizontalOrVerticalLayoutGroup>(); }
void VerticalLayoutGroup::Reflect(TypeBuilder<VerticalLayoutGroup>& t) { t.Base<HorizontalOrVerticalLayoutGroup>(); }

// Here spacing is a pair, one gap for each axis, while the row and column groups take a single
// number under the same name. Whether constraintCount counts columns or rows depends on
// constraint.
void GridLayoutGroup::Reflect(TypeBuilder<GridLayoutGroup>& t) {
  t.Base<LayoutGroup>()
      .Field("cellSize", &GridLayoutGroup::cellSize)
      .Field("spacing", &GridLayoutGroup::spacing)
      .Field("constraint", &GridLayoutGroup::constraint)
      .Field("constraintCount", &GridLayoutGroup::constraintCount);
}

// Both axes default to Unconstrained, so a file has to ask for PreferredSize on the axis it wants
// fitted.
void ContentSizeFitter::Reflect(TypeBuilder<ContentSizeFitter>& t) {
  t.Field("horizontalFit", &ContentSizeFitter::horizontalFit).Field("verticalFit", &ContentSizeFitter::verticalFit);
}

// Sets up the component types first, then the asset loaders, then the default font. A new
// component needs both a Reflect function and a line here. Nested structs such as ColorBlock and
// RectOffset are reached through the fields that hold them.
void RegisterUiTypes(engine::Engine& engine) {
  TypeRegistry::Register<RectTransform>();
  TypeRegistry::Register<Canvas>();
  TypeRegistry::Register<CanvasScaler>();
  TypeRegistry::Register<CanvasGroup>();
  TypeRegistry::Register<RectMask2D>();
  TypeRegistry::Register<SafeAreaFitter>();
  TypeRegistry::Register<AlphaPulse>();
  TypeRegistry::Register<Spin>();
  TypeRegistry::Register<Graphic>();
  TypeRegistry::Register<Image>();
  TypeRegistry::Register<RawImage>();
  TypeRegistry::Register<Text>();
  TypeRegistry::Register<Selectable>();
  TypeRegistry::Register<Button>();
  TypeRegistry::Register<Scrollbar>();
  TypeRegistry::Register<ScrollRect>();
  // The base is registered as well as the concrete groups. On its own it arranges nothing and
  // reports a preferred size of 0 by 0.
  TypeRegistry::Register<LayoutGroup>();
  TypeRegistry::Register<HorizontalOrVerticalLayoutGroup>();
  TypeRegistry::Register<HorizontalLayoutGroup>();
  TypeRegistry::Register<VerticalLayoutGroup>();
  TypeRegistry::Register<GridLayoutGroup>();
  TypeRegistry::Register<ContentSizeFitter>();

  // The loaders stay in the asset database after this function returns, so they capture copies of
  // these strings and not references to locals. It also means that the sprite folder setting is
  // read once, here: changing it later does not affect loaders already registered.
  const std::string contentDir = engine.contentDir();
  const std::string spriteSetting = engine.settings().GetString("ui.spriteDir");
  // Drawn on a GPU, a sprite's texture takes its pixels at the first draw; until then they wait
  // packed (sprites of panels a run may never open are decoded in the warm-up too).
  const bool packed = !engine.headless();
  // A sprite that cannot be loaded does not refuse the file that names it: it draws as a
  // placeholder, and the reason is logged once (the asset database caches the placeholder).
  engine.assets().RegisterLoader<Sprite>([contentDir, spriteSetting, packed](const std::string& name, std::string&) {
    // The loader's own error parameter is left unnamed and unset because a failed load still
    // returns a sprite. The reason goes into this local and from there to the log.
    std::string why;
    // The picture may come from any of the search folders, with the one from the setting tried
    // first, but the sidecar is looked for under content/sprites wherever the picture was found.
    if (auto s = LoadSprite(name, SpriteSearchDirs(contentDir, spriteSetting), contentDir + "/sprites", why, packed))
      return s;
    Log::Error("Sprite '{}' drawn as a placeholder: {}", name, why);
    return MakePlaceholderSprite(name);
  });
  // Decoding a picture touches nothing of the engine: a warm-up does it on a worker. A sprite
  // that fails there is left to the loader above, which logs why and makes the placeholder.
  engine.assets().RegisterPreparer<Sprite>([contentDir, spriteSetting, packed](const std::string& name) {
    // Failure leaves value null, and complete is set either way. The reason in why is dropped here
    // because the loader meets the same failure again and reports it.
    AssetDatabase::Prepared p;
    std::string why;
    // The arguments must stay the same as in the loader above, or a sprite would differ depending
    // on whether the warm-up or a direct request decoded it first.
    p.value = LoadSprite(name, SpriteSearchDirs(contentDir, spriteSetting), contentDir + "/sprites", why, packed);
    p.complete = true;
    return p;
  });
  // Unlike sprites, fonts have no placeholder: an unknown name gives null with the error set, and
  // the caller has to deal with it.
  engine.assets().RegisterLoader<Font>([contentDir](const std::string& name, std::string& error) -> std::shared_ptr<Font> {
    // A font already set as the default is handed out under this name, so a file asking for
    // "Default" gets the same font as a Text that names none. The kit font is loaded only while
    // the slot is empty.
    if (name == "Default") return DefaultFont() ? DefaultFont() : Font::LoadKit(name);
    // This name is reserved: it loads from a fixed path, and a file of that name under
    // content/fonts is not considered.
    if (name == "wqy-microhei") return Font::Load(kDefaultFontPath, 0, name);
    // The order decides between files that share a name: with both Title.ttf and Title.otf
    // present, "Title" loads the .ttf.
    for (const char* ext : {".ttf", ".ttc", ".otf"}) {
      const std::string p = contentDir + "/fonts/" + name + ext;
      std::error_code ec;
      // With an error code the check does not throw on a file system error; such a path counts as
      // missing and the next extension is tried.
      if (std::filesystem::is_regular_file(p, ec)) return Font::Load(p, 0, name);
    }
    error = "no font file content/fonts/" + name + ".ttf";
    return nullptr;
  });
  // A default set before registration is kept. Otherwise the kit font fills the slot, which
  // Text::activeFont falls back to; with the slot empty, a Text without its own font draws nothing
  // and measures 0 by 0.
  if (!DefaultFont()) SetDefaultFont(Font::LoadKit("Default"));
}

}  // namespace engine::ui
