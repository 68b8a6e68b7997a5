// The end area: a straight run of multiplier blocks (x1, x2, ...) at the end of the track, each
// showing its multiplier as a 3D number and carrying one chair per unit of multiplier. Each chair
// the character reaches takes one woman off its arms; where the last one is seated, the block
// under the character sets the victory multiplier.
//
// Sections: EndPoint · EndAreaMultiplier · Chair · EndAreaBlock · EndArea.
#pragma once

#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/content.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace engine {
class Collider;
}

namespace game {

class Player;

// -- EndPoint: the entry markers of the end area -----------------------------------------------
class EndPoint : public engine::Component {
  ENGINE_COMPONENT(EndPoint)
 public:
  engine::Ref<engine::Transform> m_start;
  engine::Ref<engine::Transform> m_end;

  static void Reflect(engine::TypeBuilder<EndPoint>& t);

  engine::Vector3 start() const;  // world positions
  engine::Vector3 end() const;
  float length() const;           // end Z - start Z
  float localLength() const;      // that length in the own frame
};

// -- EndAreaMultiplier: the 3D number "x<n>" over a block ---------------------------------------
class EndAreaMultiplier : public engine::Component {
  ENGINE_COMPONENT(EndAreaMultiplier)
 public:
  static constexpr float CharWidth = 1.5f;
  static constexpr float WordSpaceing = 0;

  engine::Ref<engine::Transform> m_multiplySign;
  std::vector<engine::Ref<engine::Object>> m_numberTemplates;  // ten digits, index = digit
  std::vector<engine::Ref<engine::Object>> m_numberInstances;
  int32_t m_number = 0;

  static void Reflect(engine::TypeBuilder<EndAreaMultiplier>& t);
  // Shows the sign and the decimal digits of `value`, centred on the own origin.
  void SetNumber(int value);
  int number() const { return m_number; }
};

// -- Chair: seats one woman when the character passes -------------------------------------------
class Chair : public engine::Component {
  ENGINE_COMPONENT(Chair)
 public:
  static constexpr float EnableDistancePlayer = 6;

  engine::Ref<engine::Object> m_womanPose;  // seated woman (an animator among its children)
  bool m_hasWoman = false;                  // used up

  static void Reflect(engine::TypeBuilder<Chair>& t);
  void Start() override;
  void FixedUpdate() override;

  engine::Object* womanPose() const { return m_womanPose.get(); }
  // Shows or hides the pose; shown, its animator's "StateFlag" becomes 1 (seated).
  void SetWomanPosActive(bool isActive);

 private:
  engine::Ref<Player> m_player;
};

// -- EndAreaBlock: one multiplier block ---------------------------------------------------------
class EndAreaBlock : public engine::Component {
  ENGINE_COMPONENT(EndAreaBlock)
 public:
  engine::Ref<engine::Object> m_multiplierTemplate;  // hidden by Init
  engine::Ref<engine::Object> m_chairLeftTemplate;
  engine::Ref<engine::Object> m_chairRightTemplate;
  engine::Ref<engine::Transform> m_startPoint;       // children "StartPoint", "EndPoint" (Init)
  engine::Ref<engine::Transform> m_endPoint;
  float m_lengthOnInit = 0;
  float m_localScaleZOnInit = 1;
  float m_length = 0;
  int32_t m_multiplier = 0;
  engine::Ref<EndAreaMultiplier> m_endAreaMultiplier;
  bool m_inited = false;
  std::vector<engine::Ref<Chair>> m_chairs;

  static void Reflect(engine::TypeBuilder<EndAreaBlock>& t);
  void Awake() override;

  void Init();
  void SetMultiplier(int value);
  // Scales the block along Z to `value` world units (the number keeps its shape) and makes its
  // chairs anew.
  void SetLength(float value);
  void ClearAllChairs();
  void CreateChairs(float scaleZ);

  float length() const { return m_length; }
  engine::Transform* startPoint() const { return m_startPoint.get(); }
  engine::Transform* endPoint() const { return m_endPoint.get(); }
  int multiplier() const { return m_multiplier; }
  // World bounds of the block's own collider (what the character's downward probe finds).
  engine::Bounds bounds() const;
  const std::vector<engine::Ref<Chair>>& chairs() const { return m_chairs; }
};

// -- EndArea ------------------------------------------------------------------------------------
class EndArea : public engine::Component {
  ENGINE_COMPONENT(EndArea)
 public:
  float m_generateBlockCount = 10;  // blocks are made while their number is below it
  engine::Ref<EndPoint> m_endPoint;
  std::vector<engine::Ref<engine::Object>> m_blockTemplates;  // cycled; the first one's local Y for all
  engine::Ref<engine::Object> m_parallelBarsTemplate;          // hidden on creation
  std::vector<engine::Ref<EndAreaBlock>> m_endAreaBlocks;      // multiplier 1 first

  static void Reflect(engine::TypeBuilder<EndArea>& t);
  void Awake() override;
  void Update() override;

  EndPoint* endPoint() const { return m_endPoint.get(); }
  const std::vector<engine::Ref<EndAreaBlock>>& endAreaBlocks() const { return m_endAreaBlocks; }
  void GenerateBlocks(EndPoint* endPoint);
  // Hides blocks more than 10 behind the character and shows those at most 40 ahead.
  void CheckSetEndAreaBlocksActive();

 private:
  engine::Ref<Player> m_player;
};

}  // namespace game
