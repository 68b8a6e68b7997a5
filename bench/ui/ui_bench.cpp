// Interface cost per frame on the CPU: laying out and drawing (into the draw list) a canvas of
// 200 elements: 66 buttons in a grid inside a scroll view, each a sliced image with an icon and
// a label, plus the frame's pointer pass.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/ui/module.h"

namespace {

// Builds a canvas as JSON text, loads it into a headless engine and times the interface system's
// own passes on it. Canvas200 writes the buttons and wraps them in the scroll view and the canvas.
// The benchmark runs one frame, a layout and a draw before the loop, then repeats layout, pointer
// pass and draw-list building by calling them directly, so the rest of an engine frame is not in
// the measured time.
std::string Canvas200() {
  std::string items;
  for (int i = 0; i < 66; ++i) {
    // Each button has two children, so 66 of them make 198 objects; Scroll and Content bring that
    // to 200 below the canvas.
    items += std::string(i ? "," : "") + R"({"name": "B)" + std::to_string(i) +
             R"(", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "sprite:button", "imageType": "Sliced"}, {"type": "Button"}],
             "children": [{"name": "Icon", "components": [{"type": "RectTransform", "sizeDelta": [80, 80]}, {"type": "Image", "sprite": "sprite:star", "preserveAspect": true}]},
                          {"name": "Label", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0.3], "sizeDelta": [0, 0]}, {"type": "Text", "text": "Item )" +
             std::to_string(i) + R"( 购买", "fontSize": 30, "alignment": "MiddleCenter"}]}]})";
  }
  // Five columns put 66 buttons in 14 rows, 1040 wide and 2930 high with the spacing. Content
  // starts with no height of its own and takes it from the grid through the size fitter.
  return R"({"objects": [{"name": "C", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "CanvasScaler"}],
    "children": [{"name": "Scroll", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image"}, {"type": "RectMask2D"}, {"type": "ScrollRect", "content": "Content", "horizontal": false}],
     "children": [{"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 0]},
        {"type": "GridLayoutGroup", "cellSize": [200, 200], "spacing": [10, 10], "constraint": "FixedColumnCount", "constraintCount": 5},
        {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}], "children": [)" + items + "]}]}]}]}";
}

void BM_LayoutAndDraw200(benchmark::State& state) {
  engine::Log::SetEchoLevel(engine::LogType::Error);
  engine::EngineConfig c;
  c.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  c.headless = true;
  c.fixedFrameDt = 0.02;
  c.writeLogFile = false;
  engine::Engine e(c);
  auto& ui = e.Add<engine::ui::UiSystem>();
  engine::ui::RegisterUiTypes(e);
  ui.SetScreen({1080, 1920});
  // Supplies one sample at the centre of the 1080 x 1920 screen each time it is asked.
  ui.SetPointerFeed([](std::vector<engine::ui::PointerSample>& out) { out.push_back({0, {540, 960}, false}); });
  if (!engine::SceneManager::LoadSceneFromText("Bench", Canvas200(), engine::LoadSceneMode::Single)) {
    state.SkipWithError("scene refused");
    return;
  }
  e.RunFrame();
  ui.Layout();
  ui.BuildDrawLists();  // first draw rasterises the glyphs
  size_t vertices = 0;
  for (auto _ : state) {
    ui.Layout();
    ui.ProcessPointers();
    ui.BuildDrawLists();
    // Overwritten on each pass, so the reported counter is the vertex count of the last one.
    vertices = ui.canvasList().vertices().size();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  e.Shutdown();
}
BENCHMARK(BM_LayoutAndDraw200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
