// Reward fly-ins: coin bursts that pay roses into the balance as their coins land, and the single
// icon that flies from a picked-up rose or key to its counter.
//
// Share rule (both bursts): with n coins and A roses, the coin that lands k-th (1-based) reports
// progress k / n and pays A / n (integer division), plus A mod n when its progress reaches 1, so
// the shares sum to exactly A. The last landing raises onCompleteEvent (progress 1) before
// onAllCompleteEvent, then the effect destroys its object.
//
// Positions are world positions of interface elements (screen pixels under a screen-space canvas).
//
// Sections: MoneyImage · AddMoneysEffect · CoinImage · GetCoinsEffect · FadeToTarget.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"
#include "engine/tween/tween.h"
#include "framework/util/range.h"

namespace engine {
namespace ui {
class RectTransform;
class Image;
}  // namespace ui
}  // namespace engine

namespace game {

// The share of the k-th landed coin of n when A roses are paid (see the rule above).
int CoinShare(int addCount, int coinCount, int landed);

// ---------------------------------------------------------------------------------------------
// One coin of an AddMoneysEffect: flies straight to the target, then destroys itself.
class MoneyImage : public engine::Component {
  ENGINE_COMPONENT(MoneyImage)
 public:
  engine::Event<MoneyImage*> onCompleteEvent;
  float duration = 1.0f;
  engine::Ref<engine::ui::RectTransform> targetPointRectTransform;

  void Start() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<MoneyImage>& t);
};

// ---------------------------------------------------------------------------------------------
// Emits its coins one after another from its own position (victory reward, the shop's and the
// top-up's rewarded roses).
class AddMoneysEffect : public engine::Component {
  ENGINE_COMPONENT(AddMoneysEffect)
 public:
  engine::Event<AddMoneysEffect*, float, int> onCompleteEvent;  // (effect, progress, addCount)
  engine::Event<AddMoneysEffect*> onAllCompleteEvent;
  int coinImageCount = 20;
  float createIntervalTime = 0.1f;
  engine::Ref<engine::ui::RectTransform> targetPointRectTransform;
  engine::Ref<MoneyImage> coinImageTemplate;
  bool allowRaycast = false;
  engine::AssetRef<engine::AudioClip> m_audioClip;
  std::vector<engine::Ref<MoneyImage>> m_coinImageInstances;  // kept for the scene; unused
  int m_tweenCompleteCount = 0;
  int m_createdCount = 0;
  int m_addCount = 0;

  void SetAddCount(int value) { m_addCount = value; }
  int addCount() const { return m_addCount; }

  void Awake() override;
  void Start() override;
  void OnCreateTimer();
  void OnCoinTweenComplete(MoneyImage* coin);
  static void Reflect(engine::TypeBuilder<AddMoneysEffect>& t);
};

// ---------------------------------------------------------------------------------------------
// One coin of a GetCoinsEffect: fades in, spreads out around the origin, rests, then (unless told
// to wait) flies to the target and shrinks.
class CoinImage : public engine::Component {
  ENGINE_COMPONENT(CoinImage)
 public:
  engine::Event<CoinImage*> onCreatedEvent;
  engine::Event<CoinImage*> onCompleteEvent;
  framework::RangeFloat radiusFirst{20, 70};
  framework::RangeFloat radiusSecond{90, 120};
  float stayTime = 0.5f;
  float tweenDuration = 1.0f;
  bool isStopOnCreated = false;
  float delayOnCreatedTime = 0;
  engine::Ref<engine::ui::RectTransform> targetPointRectTransform;
  engine::Ref<engine::ui::RectTransform> m_rectTransform;
  engine::Ref<engine::ui::Image> m_image;

  void StartMoveToTargetAnimation();
  void Awake() override;
  void Start() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<CoinImage>& t);

 private:
  engine::Sequence m_sequence, m_sequence2;
};

// ---------------------------------------------------------------------------------------------
// Spreads all its coins at once and sends them to the target one after another (roses won from a
// treasure chest).
class GetCoinsEffect : public engine::Component {
  ENGINE_COMPONENT(GetCoinsEffect)
 public:
  engine::Event<GetCoinsEffect*, float> onCreatedEvent;  // (effect, created / n)
  engine::Event<GetCoinsEffect*> onAllCreatedEvent;
  engine::Event<GetCoinsEffect*, float, int> onCompleteEvent;  // (effect, progress, addCount)
  engine::Event<GetCoinsEffect*> onAllCompleteEvent;
  int coinImageCount = 20;
  float createIntervalTime = 0.1f;
  engine::Ref<engine::ui::RectTransform> targetPointRectTransform;
  engine::Ref<CoinImage> coinImageTemplate;
  bool stopOnCreated = false;
  bool allowRaycast = false;
  engine::AssetRef<engine::AudioClip> m_audioClip;
  std::vector<engine::Ref<CoinImage>> m_coinImageInstances;
  int m_tweenCompleteCount = 0;
  int m_createdCount = 0;
  bool m_isAllCoinsCreated = false;
  int m_addCount = 0;

  bool isAllCoinsCreated() const { return m_isAllCoinsCreated; }
  void SetAddCount(int value) { m_addCount = value; }
  int addCount() const { return m_addCount; }
  void StartMoveToTargetAnimation();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<GetCoinsEffect>& t);

 private:
  void OnCoinCreated(CoinImage* coin);
  void OnCoinTweenComplete(CoinImage* coin);
};

// ---------------------------------------------------------------------------------------------
// The icon that flies from a picked-up rose or key to its counter, chasing the target's current
// position at a constant speed (the trip takes about a second) and growing back to its own scale.
class FadeToTarget : public engine::Component {
  ENGINE_COMPONENT(FadeToTarget)
 public:
  engine::Ref<engine::ui::RectTransform> targetRectTransform;
  engine::Ref<engine::ui::RectTransform> m_rectTransform;
  float m_distanceTotal = 0;
  engine::Vector3 m_localScaleOnAwake{1};
  engine::Vector3 m_localScaleOnStart{1};

  // Sets the callback run once on arrival (a second one replaces the first, with a warning).
  void OnComplete(std::function<void()> onCompleteCallback);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<FadeToTarget>& t);

 private:
  std::function<void()> m_onCompleteCallback;
};

}  // namespace game
