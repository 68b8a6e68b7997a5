/*
 * Runs immediate-mode developer windows on Dear ImGui and turns their output into triangles for
 * the engine's DrawList. Callers register window bodies; Frame() feeds in the input, runs each
 * body whose window is open and converts the result from y-down to y-up. The functions in Overlay
 * are the widgets those bodies call, and many of them also record the area they covered for
 * lastFrameItems(). Everything shares one OverlayState, whose ImGui context is created by the
 * first Frame() and destroyed by Shutdown().
 */
#include "engine/ui/overlay.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/ui/draw_list.h"
#include "engine/ui/font.h"
#include "engine/core/module_state.h"

namespace engine::ui {

namespace {
struct Window {
  int id;
  std::string title;
  ImmediateOverlay::Body body;
  bool once;
};

// ImGui holds the address of fontAtlas as its texture id, so this object must stay in place while
// the context lives.
struct OverlayState {
  ImGuiContext* context = nullptr;
  Bitmap fontAtlas;
  std::vector<Window> windows;
  int nextId = 1;
  bool visible = true;
  bool wantsPointer = false;
  std::vector<ImmediateOverlay::Item> items;  // this frame's widgets
  std::vector<Vector2*> scrolls;              // open scroll views
  // Lets BeginScrollView() tell a position changed by the caller from the one EndScrollView()
  // stored.
  std::vector<std::pair<ImGuiID, Vector2>> scrollWritten;  // what each view last wrote back
};

OverlayState& S() { return ModuleState<OverlayState>(); }

// Does its work once per context; after Shutdown() the next Frame() builds everything again.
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
  // The error_code overload reports a failed lookup as false instead of throwing, which leads to
  // the fallback font.
  if (std::filesystem::is_regular_file(kDefaultFontPath, ec)) {
    ImFontConfig cfg;
    // One horizontal sample per pixel keeps the atlas small, which matters with thousands of
    // Chinese glyphs.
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
  // ImGui owns the pixels it returned, so the atlas keeps its own copy, 4 bytes per pixel.
  s.fontAtlas.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  // Frame() casts this id back to a Bitmap pointer when it emits triangles.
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
  // Marked as once: Frame() takes the window off the list before running it, so it shows for a
  // single frame. No id is returned, as there is nothing to remove later.
  s.windows.push_back({s.nextId++, std::move(title), std::move(body), true});
}

void ImmediateOverlay::Remove(int id) { std::erase_if(S().windows, [id](const Window& w) { return w.id == id; }); }
void ImmediateOverlay::Clear() { S().windows.clear(); }
bool ImmediateOverlay::visible() { return S().visible; }
void ImmediateOverlay::setVisible(bool v) { S().visible = v; }
// The stored answer dates from the last Frame(), so it is ignored when the overlay has since been
// hidden or emptied.
bool ImmediateOverlay::wantsPointer() { return S().visible && !S().windows.empty() && S().wantsPointer; }
int ImmediateOverlay::windowCount() { return static_cast<int>(S().windows.size()); }

// Expects the pointer in y-up screen coordinates; a negative x means there is no pointer, which
// ImGui is told through -FLT_MAX. The visible flag is not read here.
void ImmediateOverlay::Frame(float dt, Vector2 screen, Vector2 pointer, bool down, DrawList& out) {
  OverlayState& s = S();
  EnsureContext();
  ImGui::SetCurrentContext(s.context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(std::max(1.0f, screen.x), std::max(1.0f, screen.y));
  // ImGui requires a positive time step, so a paused or first frame counts as 1/60 s.
  io.DeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
  // The library measures y downward from the top.
  io.MousePos = pointer.x < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(pointer.x, screen.y - pointer.y);
  io.MouseDown[0] = down;
  ImGui::NewFrame();
  s.items.clear();
  // Bodies may add or remove windows: run over a copy.
  std::vector<Window> windows = s.windows;
  // Done before the bodies run, so a window that a body adds with AddOnce() stays for the next
  // frame. A window removed by a body still runs this time if its turn is yet to come.
  std::erase_if(s.windows, [](const Window& w) { return w.once; });
  float y = 10;
  for (const Window& w : windows) {
    // New windows start 40 pixels apart, at 10, 50, 90 and so on. The position applies only on
    // first use, so a window the user has dragged stays where it was put.
    ImGui::SetNextWindowPos(ImVec2(10, y), ImGuiCond_FirstUseEver);
    y += 40;
    ImGui::PushID(w.id);
    // Begin() returns false for a collapsed window, whose body is then skipped; End() is required
    // either way.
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
        // Indices are relative to the command's vertex offset, so it is added before they address
        // the list's shared vertex buffer.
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
      // Rebases the indices onto the copied range: 40, 41, 42 with lo 40 become 0, 1, 2.
      for (unsigned e = 0; e < cmd.ElemCount; ++e) idx.push_back(cmd.VtxOffset + cl->IdxBuffer[cmd.IdxOffset + e] - lo);
      out.SetTexture({static_cast<const Bitmap*>(cmd.TextureId), 0});
      // ImGui gives the clip as left, top, right, bottom with y down. On a 600-high screen, a clip
      // from y 100 to 300 becomes a Rect with y 300 and height 200.
      out.PushClip(Rect(cmd.ClipRect.x, screen.y - cmd.ClipRect.w, cmd.ClipRect.z - cmd.ClipRect.x, cmd.ClipRect.w - cmd.ClipRect.y));
      out.AddTriangles(verts.data(), verts.size(), idx.data(), idx.size());
      out.PopClip();
    }
  }
}

// Refers to the live list, which the next Frame() or Shutdown() clears; copy it to keep it longer.
const std::vector<ImmediateOverlay::Item>& ImmediateOverlay::lastFrameItems() { return S().items; }

// The window counter and the visible flag survive, so ids handed out earlier are not used again.
void ImmediateOverlay::Shutdown() {
  OverlayState& s = S();
  s.items.clear();
  s.scrolls.clear();
  s.scrollWritten.clear();
  if (s.context) ImGui::DestroyContext(s.context);
  s.context = nullptr;
  s.windows.clear();
  s.wantsPointer = false;
}

namespace Overlay {
namespace {
// Notes the widget just drawn.
void Note(const std::string& label, float fontSize) {
  // These are the bounds of the last item submitted, so Note() must directly follow its widget.
  // They stay y-down, unlike the triangles from Frame().
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  S().items.push_back({label, Vector2(a.x, a.y), Vector2(b.x, b.y), fontSize});
}
}  // namespace

void TextUnformatted(const std::string& t) {
  // Passing both ends prints the text as it is, so a '%' in it is not taken for a format.
  ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
  Note(t.substr(0, 40), ImGui::GetFontSize());
}
bool Button(const std::string& label) { return Button(label, Vector2(0)); }
bool Checkbox(const std::string& label, bool* value) { return Checkbox(label, value, 0); }
bool SliderFloat(const std::string& label, float* value, float min, float max) {
  bool changed = ImGui::SliderFloat(label.c_str(), value, min, max);
  Note(label, ImGui::GetFontSize());
  return changed;
}
void Separator() { ImGui::Separator(); }
void SameLine() { ImGui::SameLine(); }

Vector2 ScreenSize() {
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  return Vector2(d.x, d.y);
}

float RemainingHeight() {
  const float margin = 10;  // windows keep this far from the screen's edges
  // For a 600-high display, a cursor at 100 and window padding of 8, 600 - 100 - 8 - 10 leaves
  // 482.
  return std::max(0.0f, ImGui::GetIO().DisplaySize.y - ImGui::GetCursorScreenPos().y -
                            ImGui::GetStyle().WindowPadding.y - margin);
}

bool Button(const std::string& label, Vector2 minSize) {
  const ImGuiStyle& st = ImGui::GetStyle();
  // The last argument leaves out anything after "##", which ImGui treats as id and does not show.
  const ImVec2 text = ImGui::CalcTextSize(label.c_str(), nullptr, true);
  const ImVec2 size(std::max(minSize.x, text.x + st.FramePadding.x * 2),
                    std::max(minSize.y, text.y + st.FramePadding.y * 2));
  bool pressed = ImGui::Button(label.c_str(), size);
  Note(label, ImGui::GetFontSize());
  return pressed;
}

bool Checkbox(const std::string& label, bool* value, float minHeight) {
  // The box is as high as a frame: pad the frame up to the row height asked for.
  const ImGuiStyle& st = ImGui::GetStyle();
  // For a row of 40 and a font of 16 the padding is 12 above and below. With minHeight 0 the
  // second term is negative and the style's own padding wins.
  const float pad = std::max(st.FramePadding.y, (minHeight - ImGui::GetFontSize()) * 0.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(st.FramePadding.x, pad));
  bool changed = ImGui::Checkbox(label.c_str(), value);
  ImGui::PopStyleVar();
  Note(label, ImGui::GetFontSize());
  return changed;
}

void Label(const std::string& text, float fontSize, const Color& color, Vector2 minSize) {
  ImFont* font = ImGui::GetFont();
  const float size = fontSize > 0 ? fontSize : ImGui::GetFontSize();
  const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str(), text.c_str() + text.size());
  const ImVec2 box(std::max(minSize.x, t.x), std::max(minSize.y, t.y));
  // Read before Dummy(), which reserves the box and moves the cursor on. The text is then drawn
  // into the box by hand, centred: 60 wide in a box of 100 starts 20 in.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(box);
  const ImVec2 pos(at.x + (box.x - t.x) * 0.5f, at.y + (box.y - t.y) * 0.5f);
  ImGui::GetWindowDrawList()->AddText(font, size, pos, ImGui::ColorConvertFloat4ToU32(ImVec4(color.r, color.g, color.b, color.a)),
                                      text.c_str(), text.c_str() + text.size());
  Note(text, size);
}

void BeginScrollView(const std::string& id, Vector2* scroll, Vector2 size) {
  OverlayState& s = S();
  ImGui::BeginChild(id.c_str(), ImVec2(size.x, size.y), true, ImGuiWindowFlags_HorizontalScrollbar);
  // Taken inside the child window, so each view gets its own key; EndScrollView() must compute it
  // before EndChild() to get the same one.
  const ImGuiID key = ImGui::GetID("##scroll");
  auto it = std::find_if(s.scrollWritten.begin(), s.scrollWritten.end(), [key](const auto& e) { return e.first == key; });
  // The caller moved the view since the last frame: follow it; otherwise the user's scrolling stands.
  if (scroll && (it == s.scrollWritten.end() || it->second != *scroll)) {
    ImGui::SetScrollX(scroll->x);
    ImGui::SetScrollY(scroll->y);
  }
  // A null pointer is pushed too, so that nested views pop in step. A non-null one must stay valid
  // until EndScrollView() writes to it.
  s.scrolls.push_back(scroll);
}

void EndScrollView() {
  OverlayState& s = S();
  Vector2* scroll = s.scrolls.empty() ? nullptr : s.scrolls.back();
  if (!s.scrolls.empty()) s.scrolls.pop_back();
  const ImGuiID key = ImGui::GetID("##scroll");
  if (scroll) {
    *scroll = Vector2(ImGui::GetScrollX(), ImGui::GetScrollY());
    auto it = std::find_if(s.scrollWritten.begin(), s.scrollWritten.end(), [key](const auto& e) { return e.first == key; });
    if (it == s.scrollWritten.end()) s.scrollWritten.emplace_back(key, *scroll);
    else it->second = *scroll;
  }
  ImGui::EndChild();
  // After EndChild() the last item is the whole child window, so the view's outer area is
  // recorded.
  Note("scroll view", ImGui::GetFontSize());
}

void TextArea(const std::string& text, float width) {
  // The wrap position is measured from the window's left edge, hence the cursor is added; at least
  // 1 pixel keeps it to the right of the cursor.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(1.0f, width));
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopTextWrapPos();
  Note("text area", ImGui::GetFontSize());
}
}  // namespace Overlay

}  // namespace engine::ui
