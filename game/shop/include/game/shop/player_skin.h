// Skins on a character model and the off-screen previews of the shop.
//
// PlayerSkinManager dresses a character with one headwear, one set of clothes and one pair of
// shoes, each the item index in its shop page or -1 for the default look. The body's clothes are
// whole body looks (meshes whose painted parts are the clothes) swapped on the body renderer;
// extra clothing objects (a cape, a backpack, a bow tie) sit on the clothes attachment point.
// The level's character reads the saved choice on creation; the shop's model only previews.
//
// Sections: PlayerSkinManager · RenderTextureGetter · PlayerModelPreview · ItemModelPreview ·
// ShopIconBaker. (RenderTextureUISetter is a general component of framework/components.)
#pragma once

#include <memory>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/mesh.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace engine {
class Camera;
class MeshRenderer;
namespace ui {
class RawImage;
}
}  // namespace engine

namespace game {

class PanelShop;

class PlayerSkinManager : public engine::Component {
  ENGINE_COMPONENT(PlayerSkinManager)
 public:
  std::vector<engine::Ref<engine::Object>> m_leftShoes, m_rightShoes;
  engine::Ref<engine::MeshRenderer> m_bodySkinnedMeshRenderer;
  std::vector<engine::AssetRef<engine::Mesh>> m_clothesTextures;  // body looks, by the clothes table
  std::vector<engine::Ref<engine::Object>> m_clothes;
  engine::Ref<engine::Object> m_defaultHeadwear;
  std::vector<engine::Ref<engine::Object>> m_headwears;
  int m_shoesId = -1, m_clothesId = -1, m_headwearId = -1;

  int headwearId() const { return m_headwearId; }
  int clothesId() const { return m_clothesId; }
  int shoesId() const { return m_shoesId; }

  void SetHeadwearId(int value, bool isWriteToDisk);
  void SetClothesId(int value, bool isWriteToDisk);
  void SetShoesId(int value, bool isWriteToDisk);
  void SetToShopItem(int pageIndex, int itemIndex, bool isWriteToDisk);

  // The item worn from a page (-1: the default look); page 3 has none; other pages log an error.
  static int GetLocalPageUseItemId(int pageIndex);
  // Saved ids that are not items of their page, or items that are not unlocked, are logged and
  // read as -1.
  static int GetLocalHeadwearId();
  static void SetLocalHeadwearId(int value, bool isWriteToDisk);
  static int GetLocalClothesId();
  static void SetLocalClothesId(int value, bool isWriteToDisk);
  static int GetLocalShoesId();
  static void SetLocalShoesId(int value, bool isWriteToDisk);
  // Saves an item as worn when no character is there to put it on.
  static void SaveShopItem(int pageIndex, int itemIndex);

  // Body look and clothing object of a clothes id (-1 for "none"; bodyLook -2: unchanged).
  struct ClothesLook {
    int bodyLook;
    int clothing;
  };
  static ClothesLook ClothesLookOf(int clothesId);

  void Awake() override;
  static void Reflect(engine::TypeBuilder<PlayerSkinManager>& t);
};

// Owns an off-screen picture of a fixed size.
class RenderTextureGetter : public engine::Component {
  ENGINE_COMPONENT(RenderTextureGetter)
 public:
  enum class InitMethod { OnCreate = 0, OnEnabled = 1, OnFirstFrame = 2, EveryFrame = 3, Manual = 4 };
  std::vector<int> renderTextureSize{512, 512};
  int depthBuffer = 16;
  engine::RenderTextureFormat renderTextureFormat = engine::RenderTextureFormat::ARGB32;
  InitMethod initMethod = InitMethod::OnCreate;

  engine::RenderTexture* renderTexture() const;
  bool isInited() const { return m_isInited; }
  void Init();
  void Release();

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<RenderTextureGetter>& t);

 private:
  engine::RenderTexture* m_renderTexture = nullptr;
  bool m_isInited = false;
};

// The shop's character model, filmed into a picture of the shop panel and turned by a finger.
class PlayerModelPreview : public engine::Component {
  ENGINE_COMPONENT(PlayerModelPreview)
 public:
  static constexpr float TurnDegreesPerSlide = -15.0f;
  engine::Ref<PanelShop> m_panelShop;
  engine::Ref<engine::Camera> m_camera;
  engine::Ref<engine::Object> m_rotatingTarget;
  engine::Ref<PlayerSkinManager> m_selfPlayerSkinManager;
  engine::Ref<engine::ui::RawImage> m_rawImagePreview;

  void PreviewShopItem(int pageIndex, int itemIndex);
  void OnPanelShopInit();
  engine::RenderTexture* renderTexture() const { return m_renderTexture; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<PlayerModelPreview>& t);

 private:
  void TakePicture();
  engine::RenderTexture* m_renderTexture = nullptr;
  engine::EventId subscription_ = 0;
};

// Films one item model by itself (children named "<page>_<item>") on a transparent background.
class ItemModelPreview : public engine::Component {
  ENGINE_COMPONENT(ItemModelPreview)
 public:
  static constexpr float RotateDegreesPerSecond = 100.0f;
  static constexpr float ViewFill = 0.8f;  // share of the picture a turning model may reach
  engine::Ref<engine::Camera> m_camera;
  std::vector<int> renderTextureSize{512, 512};  // unused: the picture is the RenderTextureGetter's
  int depthBuffer = 16;
  engine::RenderTextureFormat renderTextureFormat = engine::RenderTextureFormat::ARGB32;
  bool isRotateItem = true;
  engine::Ref<RenderTextureGetter> m_renderTextureGetter;
  float fieldOfViewRestOnDisable = -1;

  engine::Camera* cameraPreview() const;
  engine::Object* activeChild() const { return m_activeChild.get(); }
  // Shows the model of (pageIndex, itemIndex) and, with `rawImage`, its picture there.
  void PreviewItem(int pageIndex, int itemIndex, engine::ui::RawImage* rawImage);
  // Reads "<page>_<item>" out of a name; false when the name has no such pair.
  static bool ParseItemName(const std::string& name, int& pageIndex, int& itemIndex);

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<ItemModelPreview>& t);

 private:
  void Init();
  void FitInView(engine::Object* child);
  bool m_isInited = false;
  engine::Ref<engine::Object> m_activeChild;
  // Each model's own placement, from which it is fitted to the view every time it is shown.
  struct Rest {
    engine::Ref<engine::Object> child;
    engine::Vector3 position, scale;
    engine::Quaternion rotation;
  };
  std::vector<Rest> rests_;
};

// Renders every item model once, into one picture, and cuts it into the shop's icons. The icons
// are kept for the run (the models do not change), so a level loaded again reuses them. Without a
// renderer that draws (headless) nothing is rendered and the icons keep their content sprites.
class ShopIconBaker : public engine::Component {
  ENGINE_COMPONENT(ShopIconBaker)
 public:
  engine::Ref<engine::Camera> m_camera;
  engine::Ref<engine::Object> m_items;  // children "<page>_<item>"
  engine::Ref<PanelShop> m_panelShop;
  int m_cellSize = 192;
  int m_columns = 6;
  float m_cellWorldSize = 1.0f;  // world units per cell
  float m_cellFill = 0.86f;      // share of its cell an item's box fills (each item is fitted to its cell)
  int bakedCount() const { return bakedCount_; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<ShopIconBaker>& t);

 private:
  void Bake();
  void FitToCell(engine::Transform* item) const;
  engine::RenderTexture* texture_ = nullptr;
  int frames_ = 0;
  int bakedCount_ = 0;
  bool done_ = false;
  bool reuse_ = false;  // the icons of an earlier bake are handed over instead
};

// The off-screen stage of the shop (its character, the item preview and the icon renderer), a
// root object of the level scene of its own: it hands its previews to the panels of the level
// canvas ("CanvasLevel") and the panels to its previews.
class ShopStage : public engine::Component {
  ENGINE_COMPONENT(ShopStage)
 public:
  static constexpr const char* PreviewPicturePath = "PanelShop/SafeAreaGroup/PreviewFrame/RawImagePreview";
  engine::Ref<PlayerModelPreview> m_playerModelPreview;
  engine::Ref<ItemModelPreview> m_itemModelPreview;
  engine::Ref<ShopIconBaker> m_shopIconBaker;

  // Wires the canvas's shop, chest and got-item panels; false when no canvas is there yet.
  bool Link();
  void Awake() override;
  void Start() override;
  static void Reflect(engine::TypeBuilder<ShopStage>& t);

 private:
  bool linked_ = false;
};

}  // namespace game
