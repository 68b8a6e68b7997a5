#include "engine/ui/overlay.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/ui/draw_list.h"
#include "engine/ui/font.h"

namespace engine::ui {

namespace {
struct Window {
  int id;
  std::string title;
  ImmediateOverlay::Body body;
  bool once;
};

struct OverlayState {
  ImGuiContext* context = nullptr;
  Bitmap fontAtlas;
  std::vector<Window> windows;
  int nextId = 1;
  bool visible = true;
  bool wantsPointer = false;
};

OverlayState& S() {
  static OverlayState s;
  return s;
}

void EnsureContext() {
  OverlayState& s = S();
  if (s.context) return;
  IMGUI_CHECKVERSION();
  s.context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no layout file: reproducible pictures, nothing written
  io.LogFilename = nullptr;
  // The interface font covers Chinese too (log lines and names in the developer windows); the
  // library's own font is the fallback when it is missing.
  std::error_code ec;
  if (std::filesystem::is_regular_file(kDefaultFontPath, ec)) {
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.PixelSnapH = true;
    if (!io.Fonts->AddFontFromFileTTF(kDefaultFontPath, 16.0f, &cfg, io.Fonts->GetGlyphRangesChineseSimplifiedCommon()))
      io.Fonts->AddFontDefault();
  } else {
    io.Fonts->AddFontDefault();
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  s.fontAtlas.width = w;
  s.fontAtlas.height = h;
  s.fontAtlas.channels = 4;
  s.fontAtlas.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(&s.fontAtlas));
  ImGui::StyleColorsDark();
  ImGui::GetStyle().Alpha = 0.95f;
}
}  // namespace

int ImmediateOverlay::Add(std::string title, Body body) {
  OverlayState& s = S();
  const int id = s.nextId++;
  s.windows.push_back({id, std::move(title), std::move(body), false});
  return id;
}

void ImmediateOverlay::AddOnce(std::string title, Body body) {
  OverlayState& s = S();
  s.windows.push_back({s.nextId++, std::move(title), std::move(body), true});
}

void ImmediateOverlay::Remove(int id) { std::erase_if(S().windows, [id](const Window& w) { return w.id == id; }); }
void ImmediateOverlay::Clear() { S().windows.clear(); }
bool ImmediateOverlay::visible() { return S().visible; }
void ImmediateOverlay::setVisible(bool v) { S().visible = v; }
bool ImmediateOverlay::wantsPointer() { return S().visible && !S().windows.empty() && S().wantsPointer; }
int ImmediateOverlay::windowCount() { return static_cast<int>(S().windows.size()); }

void ImmediateOverlay::Frame(float dt, Vector2 screen, Vector2 pointer, bool down, DrawList& out) {
  OverlayState& s = S();
  EnsureContext();
  ImGui::SetCurrentContext(s.context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(std::max(1.0f, screen.x), std::max(1.0f, screen.y));
  io.DeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
  // The library measures y downward from the top.
  io.MousePos = pointer.x < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(pointer.x, screen.y - pointer.y);
  io.MouseDown[0] = down;
  ImGui::NewFrame();
  // Bodies may add or remove windows: run over a copy.
  std::vector<Window> windows = s.windows;
  std::erase_if(s.windows, [](const Window& w) { return w.once; });
  float y = 10;
  for (const Window& w : windows) {
    ImGui::SetNextWindowPos(ImVec2(10, y), ImGuiCond_FirstUseEver);
    y += 40;
    ImGui::PushID(w.id);
    if (ImGui::Begin(w.title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      if (w.body) w.body();
    }
    ImGui::End();
    ImGui::PopID();
  }
  ImGui::Render();
  s.wantsPointer = io.WantCaptureMouse;

  const ImDrawData* dd = ImGui::GetDrawData();
  std::vector<Vertex> verts;
  std::vector<uint32_t> idx;
  for (int n = 0; dd && n < dd->CmdListsCount; ++n) {
    const ImDrawList* cl = dd->CmdLists[n];
    for (int c = 0; c < cl->CmdBuffer.Size; ++c) {
      const ImDrawCmd& cmd = cl->CmdBuffer[c];
      if (cmd.UserCallback || cmd.ElemCount == 0) continue;
      // Copy the vertices this command touches, flipped to y-up.
      uint32_t lo = UINT32_MAX, hi = 0;
      for (unsigned e = 0; e < cmd.ElemCount; ++e) {
        const uint32_t i = cmd.VtxOffset + cl->IdxBuffer[cmd.IdxOffset + e];
        lo = std::min(lo, i);
        hi = std::max(hi, i);
      }
      verts.clear();
      idx.clear();
      for (uint32_t i = lo; i <= hi; ++i) {
        const ImDrawVert& v = cl->VtxBuffer[static_cast<int>(i)];
        verts.push_back({v.pos.x, screen.y - v.pos.y, v.uv.x, v.uv.y, v.col});
      }
      for (unsigned e = 0; e < cmd.ElemCount; ++e) idx.push_back(cmd.VtxOffset + cl->IdxBuffer[cmd.IdxOffset + e] - lo);
      out.SetTexture({static_cast<const Bitmap*>(cmd.TextureId), 0});
      out.PushClip(Rect(cmd.ClipRect.x, screen.y - cmd.ClipRect.w, cmd.ClipRect.z - cmd.ClipRect.x, cmd.ClipRect.w - cmd.ClipRect.y));
      out.AddTriangles(verts.data(), verts.size(), idx.data(), idx.size());
      out.PopClip();
    }
  }
}

void ImmediateOverlay::Shutdown() {
  OverlayState& s = S();
  if (s.context) ImGui::DestroyContext(s.context);
  s.context = nullptr;
  s.windows.clear();
  s.wantsPointer = false;
}

namespace Overlay {
void TextUnformatted(const std::string& t) { ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size()); }
bool Button(const std::string& label) { return ImGui::Button(label.c_str()); }
bool Checkbox(const std::string& label, bool* value) { return ImGui::Checkbox(label.c_str(), value); }
bool SliderFloat(const std::string& label, float* value, float min, float max) {
  return ImGui::SliderFloat(label.c_str(), value, min, max);
}
void Separator() { ImGui::Separator(); }
void SameLine() { ImGui::SameLine(); }
}  // namespace Overlay

}  // namespace engine::ui
