/*
 * Flies reward coins and pickups to a counter on screen. Two effects clone coins from a hidden
 * template, listen for each landing and report a share of the total with it; the last landing
 * raises a closing event and destroys the effect. One kind of coin flies straight to its target
 * and is destroyed there, while the other fades in, spreads out, waits, flies and then hides
 * itself. A separate component steers its own object towards a target frame by frame. Landings are
 * reported even without a target or template, because the payout depends on them.
 */
#include "game/ui/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/frame_profile.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"
#include "ui_util.h"

namespace game {

using engine::Object;
using engine::Tween;
using engine::Vector2;
using engine::Vector3;
namespace ui = engine::ui;

// Splits addCount into whole shares whose sum is exactly addCount. The landed argument counts from
// 1, and the final landing also carries the remainder. With 100 over 8 coins, landings 1 to 7 give
// 12 each and the eighth gives 12 + 4 = 16. With 5 over 10 coins, the first nine give 0 and the
// tenth gives 5.
int CoinShare(int addCount, int coinCount, int landed) {
  if (coinCount <= 0) return addCount;
  int share = addCount / coinCount;
  if (landed >= coinCount) share += addCount % coinCount;
  return share;
}

namespace {

// A copy of a template child under the template's parent, created inactive.
Object* CloneInactive(const Object* tmpl) {
  engine::InstantiateParams p;
  p.parent = tmpl->transform().parent();
  p.active = false;
  return Object::Instantiate(*tmpl, p);
}

// Coin counts below one would never land a coin and so never pay: one coin carries it all.
int CheckedCoinCount(int n, const char* who) {
  if (n >= 1) return n;
  engine::Log::Warning("{}: coinImageCount {} is not a coin count; using 1", who, n);
  return 1;
}

}  // namespace

// -- MoneyImage ---------------------------------------------------------------------------------

void MoneyImage::Reflect(engine::TypeBuilder<MoneyImage>& t) {
  t.Field("duration", &MoneyImage::duration).Field("targetPointRectTransform", &MoneyImage::targetPointRectTransform);
}

// Without a RectTransform or a target there is no flight, but the landing is still reported at
// once, so the effect that counts landings can finish.
void MoneyImage::Start() {
  auto* rt = GetComponent<ui::RectTransform>();
  ui::RectTransform* target = targetPointRectTransform.get();
  // Listeners run before the destroy call, while the coin passed to them is still usable.
  auto land = [this] {
    onCompleteEvent.Invoke(this);
    Object::Destroy(gameObject());
  };
  if (!rt || !target) {
    land();
    return;
  }
  // The destination is read once, so a target that moves during the flight is not followed.
  Vector3 to = ui_util::WorldPos(target);
  Tween::To<Vector3>(this, [rt] { return ui_util::WorldPos(rt); }, [rt](Vector3 v) { ui_util::SetWorldPos(rt, v); },
                     to, duration)
      .OnComplete(land);
}

// The tween's callbacks hold this coin and its RectTransform as raw pointers, so the tween must
// not outlive them.
void MoneyImage::OnDestroy() { engine::Tweens::Kill(this); }

// -- AddMoneysEffect ----------------------------------------------------------------------------

void AddMoneysEffect::Reflect(engine::TypeBuilder<AddMoneysEffect>& t) {
  t.Field("coinImageCount", &AddMoneysEffect::coinImageCount)
      .Field("createIntervalTime", &AddMoneysEffect::createIntervalTime)
      .Field("targetPointRectTransform", &AddMoneysEffect::targetPointRectTransform)
      .Field("coinImageTemplate", &AddMoneysEffect::coinImageTemplate)
      .Field("allowRaycast", &AddMoneysEffect::allowRaycast)
      .Field("m_audioClip", &AddMoneysEffect::m_audioClip)
      .Field("m_addCount", &AddMoneysEffect::m_addCount);
  t.Method("OnCreateTimer", &AddMoneysEffect::OnCreateTimer);
}

void AddMoneysEffect::Awake() {
  m_tweenCompleteCount = 0;
  if (MoneyImage* tmpl = coinImageTemplate.get()) tmpl->gameObject()->SetActive(false);
}

void AddMoneysEffect::Start() {
  engine::FrameMark("reward fly-in");
  // Corrected before the timer starts, because the timer compares against this count and the
  // landing code divides by it.
  coinImageCount = CheckedCoinCount(coinImageCount, "AddMoneysEffect");
  if (auto* img = GetComponent<ui::Image>()) img->setEnabled(!allowRaycast);
  // A negative interval counts as 0. The same value serves as the first delay, so the first coin
  // also waits one interval.
  float interval = std::max(createIntervalTime, 0.0f);
  InvokeRepeating("OnCreateTimer", interval, interval);
}

// Creates one coin per tick. The timer is cancelled on the tick that makes the last coin; with a
// count of 3 that is the third tick. The check at the top catches a tick that still comes after
// that.
void AddMoneysEffect::OnCreateTimer() {
  if (m_createdCount >= coinImageCount) {
    CancelInvoke("OnCreateTimer");
    return;
  }
  ++m_createdCount;
  if (m_createdCount >= coinImageCount) CancelInvoke("OnCreateTimer");
  MoneyImage* tmpl = coinImageTemplate.get();
  if (!tmpl) {
    // Without a coin picture the coin still "lands" so that the payout is made.
    engine::Log::Error("AddMoneysEffect: coinImageTemplate 为空");
    OnCoinTweenComplete(nullptr);
    return;
  }
  Object* o = CloneInactive(tmpl->gameObject());
  MoneyImage* coin = o->GetComponent<MoneyImage>();
  // The target and the listener are set while the clone is inactive. A coin without a target lands
  // in its own Start, so a listener added after activation could miss that landing.
  coin->targetPointRectTransform = targetPointRectTransform;
  coin->onCompleteEvent.Add([this](MoneyImage* c) { OnCoinTweenComplete(c); }, this);
  o->SetActive(true);
  ui_util::PlayEffectAtCamera(m_audioClip.asset);
  ui_util::VibratePop();
}

// Pays one share per landing and accepts null, since the coin itself is not used. Landings beyond
// coinImageCount are ignored, so the shares never add up to more than m_addCount.
void AddMoneysEffect::OnCoinTweenComplete(MoneyImage*) {
  if (m_tweenCompleteCount >= coinImageCount) return;
  ++m_tweenCompleteCount;
  // At the last landing both numbers are equal, so the division gives exactly 1 and the comparison
  // below is reliable.
  const float progress = static_cast<float>(m_tweenCompleteCount) / static_cast<float>(coinImageCount);
  // The share goes out before the closing event, so listeners of that event find the whole sum
  // already reported.
  onCompleteEvent.Invoke(this, progress, CoinShare(m_addCount, coinImageCount, m_tweenCompleteCount));
  if (progress >= 1) {
    onAllCompleteEvent.Invoke(this);
    Object::Destroy(gameObject());
  }
}

// -- CoinImage ----------------------------------------------------------------------------------

void CoinImage::Reflect(engine::TypeBuilder<CoinImage>& t) {
  t.Field("radiusFirst", &CoinImage::radiusFirst)
      .Field("radiusSecond", &CoinImage::radiusSecond)
      .Field("stayTime", &CoinImage::stayTime)
      .Field("tweenDuration", &CoinImage::tweenDuration)
      .Field("isStopOnCreated", &CoinImage::isStopOnCreated)
      .Field("delayOnCreatedTime", &CoinImage::delayOnCreatedTime)
      .Field("targetPointRectTransform", &CoinImage::targetPointRectTransform)
      .Field("m_rectTransform", &CoinImage::m_rectTransform)
      .Field("m_image", &CoinImage::m_image);
}

void CoinImage::Awake() {
  if (!m_rectTransform) m_rectTransform = GetComponent<ui::RectTransform>();
  if (!m_image) m_image = GetComponent<ui::Image>();
}

// Builds the coin's entry: a 0.2 s fade, a 0.3 s move outwards, then stayTime at rest. The
// callback at the end announces the coin and, unless it must stop there, starts the flight.
void CoinImage::Start() {
  ui::RectTransform* rt = m_rectTransform.get();
  // The direction is not normalised, and both radii scale the same vector, so the coin moves along
  // one straight ray. With d = (0.5, -1), r1 = 20 and r2 = 100 it goes from (10, -20) to (50,
  // -100).
  const Vector2 d(engine::Random::Range(-1.0f, 1.0f), engine::Random::Range(-1.0f, 1.0f));
  const float r1 = engine::Random::Range(radiusFirst.min, radiusFirst.max);
  const float r2 = engine::Random::Range(radiusSecond.min, radiusSecond.max);
  const Vector2 spreadEnd = d * r2;
  if (rt) rt->setAnchoredPosition(d * r1);
  ui::Image* img = m_image.get();
  if (img) img->color.a = 0;
  m_sequence = Tween::Sequence();
  m_sequence.SetTarget(this);
  if (img)
    m_sequence.Append(Tween::To<float>(img, [img] { return img->color.a; }, [img](float a) { img->color.a = a; }, 1.0f, 0.2f));
  // Without a RectTransform an equal pause takes the place of the move, so this coin is announced
  // no earlier than its siblings would be.
  if (rt)
    m_sequence.Append(Tween::To<Vector2>(rt, [rt] { return rt->anchoredPosition(); },
                                         [rt](Vector2 p) { rt->setAnchoredPosition(p); }, spreadEnd, 0.3f));
  else
    m_sequence.AppendInterval(0.3f);
  m_sequence.AppendInterval(stayTime);
  m_sequence.AppendCallback([this] {
    onCreatedEvent.Invoke(this);
    if (!isStopOnCreated) StartMoveToTargetAnimation();
  });
}

// Runs the second half of the coin's life: the delay, the flight, then the landing report. It is
// reached from the coin's own entry sequence or, for coins that stop, from the effect that owns
// them.
void CoinImage::StartMoveToTargetAnimation() {
  ui::RectTransform* rt = m_rectTransform.get();
  ui::RectTransform* target = targetPointRectTransform.get();
  m_sequence2 = Tween::Sequence();
  m_sequence2.SetTarget(this);
  m_sequence2.AppendInterval(std::max(delayOnCreatedTime, 0.0f));
  if (rt && target) {
    // The target is read when the coin leaves, so a moved counter is still met.
    m_sequence2.AppendCallback([this, rt, target] {
      // The move and the shrink run on their own, outside m_sequence2. Both take rt as their tween
      // target, which is what OnDisable uses to kill them.
      Tween::To<Vector3>(rt, [rt] { return ui_util::WorldPos(rt); }, [rt](Vector3 v) { ui_util::SetWorldPos(rt, v); },
                         ui_util::WorldPos(target), tweenDuration);
      Tween::Scale(transform(), 0.4f, tweenDuration).SetTarget(rt);
    });
  }
  // Stands in for the flight's length, as the sequence does not wait for those tweens. A delay of
  // 0.2 and a duration of 0.5 report the landing after 0.7 s. With no target the coin stays where
  // it is and still reports then.
  m_sequence2.AppendInterval(tweenDuration);
  m_sequence2.AppendCallback([this] {
    onCompleteEvent.Invoke(this);
    // A listener may already have hidden the coin or one of its parents, so the state is checked
    // again.
    if (gameObject()->activeInHierarchy()) gameObject()->SetActive(false);
  });
}

// Killing the two sequences is not enough: the flight tweens belong to the RectTransform and the
// fade to the image, so those are killed by their own targets.
void CoinImage::OnDisable() {
  m_sequence.Kill();
  m_sequence2.Kill();
  if (ui::Image* img = m_image.get()) engine::Tweens::Kill(img);
  if (ui::RectTransform* rt = m_rectTransform.get()) engine::Tweens::Kill(rt);
}

// -- GetCoinsEffect -----------------------------------------------------------------------------

void GetCoinsEffect::Reflect(engine::TypeBuilder<GetCoinsEffect>& t) {
  t.Field("coinImageCount", &GetCoinsEffect::coinImageCount)
      .Field("createIntervalTime", &GetCoinsEffect::createIntervalTime)
      .Field("targetPointRectTransform", &GetCoinsEffect::targetPointRectTransform)
      .Field("coinImageTemplate", &GetCoinsEffect::coinImageTemplate)
      .Field("stopOnCreated", &GetCoinsEffect::stopOnCreated)
      .Field("allowRaycast", &GetCoinsEffect::allowRaycast)
      .Field("m_audioClip", &GetCoinsEffect::m_audioClip)
      .Field("m_addCount", &GetCoinsEffect::m_addCount);
  t.Method("StartMoveToTargetAnimation", &GetCoinsEffect::StartMoveToTargetAnimation);
}

void GetCoinsEffect::Awake() {
  m_tweenCompleteCount = 0;
  if (CoinImage* tmpl = coinImageTemplate.get()) tmpl->gameObject()->SetActive(false);
}

void GetCoinsEffect::Start() {
  engine::FrameMark("reward fly-in");
  coinImageCount = CheckedCoinCount(coinImageCount, "GetCoinsEffect");
  // For coins that stop after spreading, the sound is kept for StartMoveToTargetAnimation.
  if (!stopOnCreated) ui_util::PlayEffectAtCamera(m_audioClip.asset);
  if (auto* img = GetComponent<ui::Image>()) img->setEnabled(allowRaycast);
  CoinImage* tmpl = coinImageTemplate.get();
  if (!tmpl) {
    engine::Log::Error("GetCoinsEffect: coinImageTemplate 为空");
    // With no template each coin counts as landed at once, so the full sum is paid within this
    // call. The created events are not raised on this path.
    m_isAllCoinsCreated = true;
    for (int i = 0; i < coinImageCount; ++i) OnCoinTweenComplete(nullptr);
    return;
  }
  for (int i = 0; i < coinImageCount; ++i) {
    Object* o = CloneInactive(tmpl->gameObject());
    CoinImage* coin = o->GetComponent<CoinImage>();
    coin->isStopOnCreated = stopOnCreated;
    // The coins are all made in this loop, and the interval staggers their departure instead. At
    // 0.1 s the third coin, i = 2, leaves 0.2 s after its rest ends.
    coin->delayOnCreatedTime = createIntervalTime * static_cast<float>(i);
    coin->targetPointRectTransform = targetPointRectTransform;
    coin->onCreatedEvent.Add([this](CoinImage* c) { OnCoinCreated(c); }, this);
    coin->onCompleteEvent.Add([this](CoinImage* c) { OnCoinTweenComplete(c); }, this);
    o->SetActive(true);
    o->transform().SetAsFirstSibling();
    m_coinImageInstances.emplace_back(coin);
  }
}

// Counts the coins that have finished spreading and reports the fraction, so 3 of 12 gives 0.25.
void GetCoinsEffect::OnCoinCreated(CoinImage*) {
  ++m_createdCount;
  const float created = static_cast<float>(m_createdCount) / static_cast<float>(coinImageCount);
  onCreatedEvent.Invoke(this, created);
  if (created >= 1 && !m_isAllCoinsCreated) {
    // Set before the event, so a listener may call StartMoveToTargetAnimation directly from it.
    m_isAllCoinsCreated = true;
    onAllCreatedEvent.Invoke(this);
  }
}

void GetCoinsEffect::OnCoinTweenComplete(CoinImage*) {
  if (m_tweenCompleteCount >= coinImageCount) return;
  ++m_tweenCompleteCount;
  const float progress = static_cast<float>(m_tweenCompleteCount) / static_cast<float>(coinImageCount);
  onCompleteEvent.Invoke(this, progress, CoinShare(m_addCount, coinImageCount, m_tweenCompleteCount));
  if (progress >= 1) {
    onAllCompleteEvent.Invoke(this);
    Object::Destroy(gameObject());
  }
}

// Sends off the waiting coins. It does nothing unless stopOnCreated is set, as the coins then
// leave by themselves, and it refuses while some coins are still spreading.
void GetCoinsEffect::StartMoveToTargetAnimation() {
  if (!stopOnCreated) return;
  if (!m_isAllCoinsCreated) {
    engine::Log::Error("必须所有币创建完成才能调用此方法");
    return;
  }
  for (auto& c : m_coinImageInstances)
    if (CoinImage* coin = c.get()) coin->StartMoveToTargetAnimation();
  ui_util::PlayEffectAtCamera(m_audioClip.asset);
}

// The coins sit under the template's parent and can outlive this effect, while their listeners
// hold a raw pointer to it. They are therefore detached here.
void GetCoinsEffect::OnDestroy() {
  for (auto& c : m_coinImageInstances)
    if (CoinImage* coin = c.get()) {
      coin->onCompleteEvent.RemoveOwner(this);
      coin->onCreatedEvent.RemoveOwner(this);
    }
}

// -- FadeToTarget -------------------------------------------------------------------------------

void FadeToTarget::Reflect(engine::TypeBuilder<FadeToTarget>& t) {
  t.Field("targetRectTransform", &FadeToTarget::targetRectTransform).Field("m_rectTransform", &FadeToTarget::m_rectTransform);
}

void FadeToTarget::Awake() {
  if (!m_rectTransform) m_rectTransform = GetComponent<ui::RectTransform>();
  // The scale in Awake is the one the flight ends with. Code that runs between Awake and Start can
  // set another scale, which becomes the starting one.
  m_localScaleOnAwake = transform()->localScale();
}

void FadeToTarget::Start() {
  ui::RectTransform* target = targetRectTransform.get();
  ui::RectTransform* rt = m_rectTransform.get();
  m_distanceTotal = (rt && target) ? glm::length(ui_util::WorldPos(target) - ui_util::WorldPos(rt)) : 0.0f;
  m_localScaleOnStart = transform()->localScale();
}

// Moves at m_distanceTotal units per second, so a still target is reached in about one second
// whatever the distance. The target is read again each frame and may move.
void FadeToTarget::Update() {
  ui::RectTransform* target = targetRectTransform.get();
  ui::RectTransform* rt = m_rectTransform.get();
  float remaining = 0;
  if (rt && target) {
    const Vector3 pos = ui_util::WorldPos(rt);
    const Vector3 to = ui_util::WorldPos(target);
    const Vector3 d = to - pos;
    const float dist = glm::length(d);
    const float step = m_distanceTotal * engine::Time::deltaTime();
    // Snaps to the target when the step would pass it, which also keeps dist = 0 out of the
    // division. With a total of 300 and a 0.02 s frame, the step is 6.
    Vector3 next = dist <= step || dist <= 0 ? to : pos + d * (step / dist);
    ui_util::SetWorldPos(rt, next);
    remaining = glm::length(to - next);
    // With 75 of 300 left, t is 0.75. The min keeps t from going below 0 when the target moves
    // further away than at the start.
    const float t = m_distanceTotal > 0 ? 1.0f - std::min(remaining / m_distanceTotal, 1.0f) : 1.0f;
    transform()->setLocalScale(m_localScaleOnStart + (m_localScaleOnAwake - m_localScaleOnStart) * t);
  }
  if (remaining < 0.01f) {
    // Target gone: the icon lands where it is, so the pickup is still counted.
    auto cb = std::move(m_onCompleteCallback);
    m_onCompleteCallback = nullptr;
    if (cb) cb();
    Object::Destroy(gameObject());
    // Stops further updates for as long as the object still exists after the destroy call.
    setEnabled(false);
  }
}

// Holds a single callback: a second call replaces the first, with a warning. The callback is
// dropped without being called if the object is destroyed before it arrives.
void FadeToTarget::OnComplete(std::function<void()> onCompleteCallback) {
  if (m_onCompleteCallback) engine::Log::Warning("m_onCompleteCallback 不为 null ，也对它进行赋值");
  m_onCompleteCallback = std::move(onCompleteCallback);
}

void FadeToTarget::OnDestroy() { m_onCompleteCallback = nullptr; }

}  // namespace game
