// The GL device: an SDL window with an OpenGL 3.3 core context, used within the GLES 3 subset
// (no fixed function, no polygon modes, no quads; vertex arrays and buffers only, shaders that
// compile as GLSL 330 core and, with the header swapped, as GLSL 300 es).
//
// Sections: shaders · window and context · meshes and textures · targets · drawing.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "device.h"
#include "gl_api.h"
#include "engine/core/log.h"

namespace engine::renderdetail {

namespace {

// ---------------------------------------------------------------------------------------------
// Shaders

// The mesh program comes in variants (the defines LIT, TEX, FOG and RIM), so a pixel pays only for
// what its material and the scene use. Diffuse and ambient light are worked out per vertex: the
// style is flat-shaded faces, where that is exact, and the fragment work is what a software
// rasteriser pays for. What is left per pixel: the rim (it follows the eye across a face), the
// texture when there is one, the tone curve after either, the fog and the dither.
const char* kToneMap = R"(
// Hue-keeping tone curve: the brightest channel above the knee is compressed smoothly towards 1
// (slope 1 at the knee) and the others are scaled by the same factor, so nothing clips.
vec3 ToneMap(vec3 c) {
  const float knee = 0.88;
  float m = max(c.r, max(c.g, c.b));
  if (m <= knee) return c;
  float over = (m - knee) / (1.0 - knee);
  return c * ((knee + (1.0 - knee) * over / (1.0 + over)) / m);
}
)";

// Locations 0 to 3 are the attribute slots Upload() fills. The wrapped diffuse term gives a face
// at right angles to the light 0.35 / 1.35, about 0.26, and reaches zero at a dot product of
// -0.35. The ambient mix takes uAmbient at n.y = 1, uAmbientGround at -1 and half of each at 0.
// Only a lit variant without TEX and RIM applies the tone curve here; the others leave it to the
// fragment stage, so it is never applied twice.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uAmbientGround;
uniform vec3 uRim;
uniform vec3 uCamPos;
uniform float uVFlip;
out vec4 vColor;
#if defined(FOG) || defined(RIM)
out vec3 vEye;
#endif
#ifdef RIM
out vec3 vNormal;
out vec3 vRimColor;
#endif
#ifdef TEX
out vec2 vUv;
#endif
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vec4 base = uColor * aColor;
#ifdef LIT
  vec3 n = normalize(uNormalMat * aNormal);
  // Soft (wrapped) lambert: light reaches a little past the terminator.
  float diffuse = clamp((dot(n, -uLightDir) + 0.35) / 1.35, 0.0, 1.0);
  // Two-tone ambient: sky from above, ground bounce from below.
  vec3 light = mix(uAmbientGround, uAmbient, 0.5 + 0.5 * n.y) + uLightColor * diffuse;
#ifdef RIM
  // The rim follows the eye across a face, so it is finished per pixel (large faces would
  // otherwise take the rim of their far corners); the tone curve comes after it there.
  vNormal = n;
  vRimColor = base.rgb * uRim;
  vColor = vec4(base.rgb * light, base.a);
#elif defined(TEX)
  vColor = vec4(base.rgb * light, base.a);  // the texture and the tone curve follow per pixel
#else
  vColor = vec4(ToneMap(base.rgb * light), base.a);
#endif
#else
  vColor = base;
#endif
#if defined(FOG) || defined(RIM)
  vEye = w.xyz - uCamPos;
#endif
#ifdef TEX
  vUv = vec2(aUv.x, mix(aUv.y, 1.0 - aUv.y, uVFlip));
#endif
  gl_Position = uViewProj * w;
}
)";

// The inputs must match the outputs of kMeshVs, so both stages have to be compiled with the same
// defines. The order of the steps matters: rim and texture change the brightness the tone curve
// has to compress, and fog comes after the curve so that distant surfaces reach exactly the fog
// colour. With a density of 0.01, a surface 100 units away keeps exp(-1), about 37 percent, of its
// own colour.
const char* kMeshFs = R"(
precision highp float;
in vec4 vColor;
#if defined(FOG) || defined(RIM)
in vec3 vEye;
#endif
#ifdef RIM
in vec3 vNormal;
in vec3 vRimColor;
#endif
#ifdef FOG
uniform vec3 uFogColor;
uniform float uFogDensity2;
#endif
#ifdef TEX
in vec2 vUv;
uniform sampler2D uTex;
#endif
out vec4 fragColor;
// Half a step of 8-bit noise against banding in smooth gradients.
float Dither() {
  return (fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
}
void main() {
  vec4 c = vColor;
#if defined(FOG) || defined(RIM)
  float eye2 = dot(vEye, vEye);
#endif
#ifdef RIM
  // Rim: faces turning away from the eye catch a little extra light.
  float away = 1.0 - clamp(-dot(vNormal, vEye) * inversesqrt(max(eye2, 1e-8)), 0.0, 1.0);
  c.rgb += vRimColor * (away * away * away);
#endif
#ifdef TEX
  c *= texture(uTex, vUv);
#endif
#if defined(LIT) && (defined(TEX) || defined(RIM))
  c.rgb = ToneMap(c.rgb);
#endif
#ifdef FOG
  // Exponential-squared fog over the distance from the eye (density squared up front).
  c.rgb = mix(uFogColor, c.rgb, exp(-eye2 * uFogDensity2));
#endif
  fragColor = vec4(c.rgb + Dither(), c.a);
}
)";

// One triangle over the whole screen, at the far plane (at mid depth with MID_DEPTH).
const char* kScreenVs = R"(
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
#ifdef MID_DEPTH
  gl_Position = vec4(p, 0.0, 1.0);
#else
  gl_Position = vec4(p, 1.0, 1.0);
#endif
}
)";

// The sky is drawn after the opaque meshes, at the far plane, so it shades only the pixels
// nothing covers. The view ray is affine across the screen (the far and near points unproject
// with a constant w), so the vertices work it out and the pixels only normalise it.
const char* kSkyVs = R"(
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vec4 near = uInvViewProj * vec4(p, -1.0, 1.0);
  vDir = far.xyz / far.w - near.xyz / near.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// y is the upward part of the unit view ray, so 0 is the horizon. Above it the exponent shapes the
// gradient: 0.6 turns y = 0.25 into about 0.44 of the way to uTop. Below it the factor 3 makes
// uBottom complete already at y = -1/3.
const char* kSkyFs = R"(
precision highp float;
in vec3 vDir;
uniform vec4 uTop;
uniform vec4 uHorizon;
uniform vec4 uBottom;
uniform float uExponent;
out vec4 fragColor;
void main() {
  float y = vDir.y * inversesqrt(dot(vDir, vDir));
  vec4 c;
  if (y >= 0.0) c = mix(uHorizon, uTop, pow(clamp(y, 0.0, 1.0), uExponent));
  else c = mix(uHorizon, uBottom, pow(clamp(-y * 3.0, 0.0, 1.0), 0.7));
  // Ordered noise of half an 8-bit step: the gradient shows no bands.
  float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
  fragColor = vec4(c.rgb + noise / 255.0, 1.0);
}
)";

// There is no model matrix because the vertices arrive in world space; the position is passed on
// so that the fragment stage can measure the fog distance per pixel.
const char* kParticleVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vUv = aUv;
  vColor = aColor;
  vWorld = aPos;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// The v flip is written into the shader, which is why DrawParticles() passes BindTexture() no flip
// uniform. Without a texture the quad's own coordinates measure the distance from its centre:
// (0.5, 0.5) gives 0 and the middle of a side gives 1. The discard limit of 0.004 is about one
// 8-bit step (1/255), so fragments that would hardly show are dropped.
const char* kParticleFs = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
uniform int uUseTex;
uniform vec4 uColor;
uniform int uFog;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
out vec4 fragColor;
void main() {
  vec4 c = vColor * uColor;
  if (uUseTex == 1) c *= texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
  else c.a *= smoothstep(1.0, 0.55, length(vUv * 2.0 - 1.0));
  if (uFog == 1) {
    float d = length(vWorld - uCamPos) * uFogDensity;
    c.rgb = mix(uFogColor, c.rgb, clamp(exp(-d * d), 0.0, 1.0));
  }
  if (c.a <= 0.004) discard;
  fragColor = c;
}
)";

// Pixels become clip coordinates without turning y over, so the origin is the lower-left corner:
// in a 540 x 960 pass, (270, 480) lands on (0, 0) and (0, 0) on (-1, -1).
const char* k2dVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uSize;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The vertex colour comes with straight alpha and is multiplied first: white at alpha 0.5 becomes
// 0.5 in all four channels. Multiplying that by a premultiplied texel gives a premultiplied result
// again.
const char* k2dFs = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform float uVFlip;
uniform int uPremultiplied;
out vec4 fragColor;
// Output is premultiplied (blended with ONE, ONE_MINUS_SRC_ALPHA): sprites arrive premultiplied,
// so their filtered edges keep their colour; straight pictures are multiplied here. Without TEX
// (batches of plain colour) no texture is read.
void main() {
  fragColor = vec4(vColor.rgb * vColor.a, vColor.a);
#ifdef TEX
  vec4 t = texture(uTex, vec2(vUv.x, mix(vUv.y, 1.0 - vUv.y, uVFlip)));
  if (uPremultiplied == 0) t.rgb *= t.a;
  fragColor *= t;
#endif
}
)";

// FXAA (the fast approximate edge filter): where the luma of the four diagonal neighbours says
// there is an edge, blend along it; used when the window has no multisampled framebuffer. The
// neighbours sit on texel centres, so they are fetched unfiltered (a quarter of a filtered read on
// a software rasteriser); only the reads along the edge are filtered.
//
// A software rasteriser runs both sides of a branch for every pixel, so the early return below
// saves nothing there and the four filtered reads (three quarters of the filter's cost) are paid
// everywhere. The filter therefore runs in two passes where the screen has a depth buffer: the
// first (kFxaaMarkFs) copies the scene and writes depth 1 under the pixels the edge test picks and
// 0 elsewhere; the second, this shader drawn at mid depth with a less-than test, is rejected by
// the depth test before shading wherever no edge was marked. The picture is the same as one pass.
#define FXAA_EDGE_TEST "lmax - lmin < max(0.0312, lmax * 0.125)"
// A pixel counts as an edge when the luma range around it reaches the limit. With a brightest luma
// of 0.8 the limit is 0.1; with 0.1 it would be 0.0125, so the floor of 0.0312 applies and dark
// noise is left alone. The test text is one macro in both filter shaders, because the mark and the
// filter must pick the same pixels.
const char* kFxaaMarkFs = R"(
precision highp float;
uniform sampler2D uTex;
uniform ivec2 uMaxTexel;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float LumaAt(ivec2 p) { return Luma(texelFetch(uTex, clamp(p, ivec2(0), uMaxTexel), 0).rgb); }
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec3 m = texelFetch(uTex, p, 0).rgb;
  float lm = Luma(m);
  float lnw = LumaAt(p + ivec2(-1, -1)), lne = LumaAt(p + ivec2(1, -1));
  float lsw = LumaAt(p + ivec2(-1, 1)), lse = LumaAt(p + ivec2(1, 1));
  float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
  float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
  fragColor = vec4(m, 1.0);
  gl_FragDepth = ()" FXAA_EDGE_TEST R"() ? 0.0 : 1.0;
}
)";
// The direction runs along the edge, at right angles to the luma gradient. For a dark row under a
// bright one (lumas 0 and 1) it starts as (2, 0), reduce is 0.0625, and the scaled (32, 0) is
// clamped to 8 texels. The close pair then samples 1.33 texels to each side and the wide pair 4.
// The wide average is rejected when its luma leaves the range of the neighbourhood, since it has
// then picked up something beyond this edge.
const char* kFxaaFs = R"(
precision highp float;
uniform sampler2D uTex;
uniform vec2 uInvSize;
uniform ivec2 uMaxTexel;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 At(ivec2 p) { return texelFetch(uTex, clamp(p, ivec2(0), uMaxTexel), 0).rgb; }
void main() {
  vec2 uv = gl_FragCoord.xy * uInvSize;
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec3 nw = At(p + ivec2(-1, -1));
  vec3 ne = At(p + ivec2(1, -1));
  vec3 sw = At(p + ivec2(-1, 1));
  vec3 se = At(p + ivec2(1, 1));
  vec3 m = texelFetch(uTex, p, 0).rgb;
  float lnw = Luma(nw), lne = Luma(ne), lsw = Luma(sw), lse = Luma(se), lm = Luma(m);
  float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
  float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
  if ()" FXAA_EDGE_TEST R"() { fragColor = vec4(m, 1.0); return; }
  vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
  float reduce = max((lnw + lne + lsw + lse) * (0.25 / 8.0), 1.0 / 128.0);
  float rcpMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * rcpMin, vec2(-8.0), vec2(8.0)) * uInvSize;
  vec3 a = 0.5 * (texture(uTex, uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(uTex, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 b = a * 0.5 + 0.25 * (texture(uTex, uv - dir * 0.5).rgb + texture(uTex, uv + dir * 0.5).rgb);
  float lb = Luma(b);
  fragColor = vec4((lb < lmin || lb > lmax) ? a : b, 1.0);
}
)";

// `defines` and `shared` (functions both stages use) go between the version line and the body.
GLuint Compile(GLenum type, const char* body, std::string& error, const char* defines = "", const char* shared = "") {
  GLuint s = glCreateShader(type);
  // GL joins the four strings in this order. The version line has to come first, and the defines
  // must precede the shared functions and the body that test them.
  const char* src[4] = {glapi::kShaderHeader, defines, shared, body};
  glShaderSource(s, 4, src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    // The log is appended, so one error string can gather the messages of several shaders.
    error += log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Program(const char* vs, const char* fs, std::string& error, const char* defines = "", const char* shared = "") {
  // Both stages are compiled before either is checked, so a failure reports the logs of both.
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error, defines, shared), f = Compile(GL_FRAGMENT_SHADER, fs, error, defines, shared);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // A shader attached to a program is only marked for deletion here; GL frees it together with the
  // program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error += log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Variant bits of the mesh program.
enum MeshVariant : int { kMeshLit = 1, kMeshTex = 2, kMeshFog = 4, kMeshRim = 8, kMeshVariants = 16 };

// One variant of the mesh program with its uniform locations. A uniform that the variant does not
// use has location -1, which GL ignores when it is set, so callers can set the whole list without
// asking which variant they hold.
struct MeshProgram {
  GLuint id = 0;
  // Remembers a failed build, so a broken variant is not compiled again for every draw.
  bool failed = false;
  uint64_t pass = 0;  // the DrawMeshes call whose scene uniforms it holds
  GLint model, viewProj, normalMat, color, tex, vflip, lightDir, lightColor, ambient, ambientGround, rim, fogColor, fogDensity2,
      camPos;
};
struct SkyProgram {
  GLuint id = 0;
  GLint invViewProj, top, horizon, bottom, exponent;
};
struct ParticleProgram {
  GLuint id = 0;
  GLint viewProj, tex, useTex, color, fog, fogColor, fogDensity, camPos;
};
struct Program2D {
  GLuint id = 0;
  GLint size, tex, vflip, premultiplied;
};
// The marking shader has no uInvSize, so its invSize is -1 and setting it does nothing.
struct FxaaProgram {
  GLuint id = 0;
  GLint tex, invSize, maxTexel;
};
// A clear of the screen while the scene picture is not bound yet (replayed into it).
struct PendingClear {
  GLint x, y;
  GLsizei w, h;
  bool color, depth;
  Color c;
};

struct GpuMesh {
  std::weak_ptr<Mesh> owner;
  const Mesh* raw = nullptr;
  uint32_t version = 0;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  GLenum indexType = GL_UNSIGNED_INT;
  bool uvs = false;        // the buffer holds texture coordinates
  bool meshHasUvs = false;  // the mesh had some to give
};

struct GpuTexture {
  GLuint tex = 0;
  uint32_t version = 0;
  // Starts at a value that differs from a new texture's sampler version of 0, so the first upload
  // sets filter and wrap.
  uint32_t samplerVersion = ~0u;
};

// The colour part is a texture because it is sampled later; depth is only tested against, so a
// renderbuffer does, and it stays 0 for targets without depth.
struct GpuTarget {
  GLuint fbo = 0, color = 0, depth = 0;
};

// A mesh vertex in the GPU's buffer: position, normal as signed normalized 16-bit x, y, z (and a
// zero), colour in 8 bits a channel (24 bytes), then the texture coordinates only for meshes
// drawn with a texture (32 bytes).
constexpr GLsizei kMeshVertexBytes = 24, kMeshVertexUvBytes = 32;

struct PackedNormal {
  int16_t x, y, z, w;
};
PackedNormal PackNormal(const Vector3& n) {
  auto c = [](float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); };
  return {c(n.x), c(n.y), c(n.z), 0};
}

void Uniform(GLint loc, const Color& c) { glUniform4f(loc, c.r, c.g, c.b, c.a); }
void Uniform3(GLint loc, const Color& c) { glUniform3f(loc, c.r, c.g, c.b); }

}  // namespace

class GlDevice final : public Device {
 public:
  ~GlDevice() override {
    // GL names can only be deleted while their context exists, so they go first, then the context,
    // then the window. Names that are 0, such as the two-pass filter's when it was not built, are
    // ignored by GL.
    if (context_) {
      for (auto& [k, m] : meshes_) FreeMesh(m);
      for (auto& [k, t] : textures_) glDeleteTextures(1, &t.tex);
      for (auto& [k, t] : targets_) FreeTarget(t);
      FreeTarget(scene_);
      glDeleteProgram(fxaa_.id);
      glDeleteProgram(fxaaMark_.id);
      glDeleteProgram(fxaaEdges_.id);
      if (!queries_.empty()) glDeleteQueries(static_cast<GLsizei>(queries_.size()), queries_.data());
      GLuint buffers[] = {dynVbo_, dynIbo_};
      glDeleteBuffers(2, buffers);
      glDeleteVertexArrays(1, &dynVao_);
      glDeleteVertexArrays(1, &emptyVao_);
      glDeleteTextures(1, &white_);
      for (MeshProgram& p : meshPrograms_) glDeleteProgram(p.id);
      glDeleteProgram(sky_.id);
      glDeleteProgram(particle_.id);
      for (Program2D& p : p2d_) glDeleteProgram(p.id);
      SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open(const WindowOptions& o, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("SDL video: ") + SDL_GetError();
      return false;
    }
    glapi::RequestContext();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    if (o.msaa > 1 && !o.fxaa) {
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, o.msaa);
    }
    auto createWindow = [&o] {
      return SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    };
    // The window and its context made again, without samples.
    auto reopenWithoutSamples = [&] {
      if (context_) SDL_GL_DeleteContext(context_);
      context_ = nullptr;
      SDL_DestroyWindow(window_);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
      window_ = createWindow();
      if (window_) context_ = SDL_GL_CreateContext(window_);
    };
    auto makeCurrent = [&] {
      if (!context_) {
        error = std::string(glapi::kContextName) + ": " + SDL_GetError();
        return false;
      }
      SDL_GL_MakeCurrent(window_, context_);
      if (!glapi::LoadFunctions()) {
        error = "could not load the OpenGL functions";
        return false;
      }
      return true;
    };
    window_ = createWindow();
    if (!window_) {
      error = std::string("SDL window: ") + SDL_GetError();
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ && o.msaa > 1 && !o.fxaa) reopenWithoutSamples();  // no multisampled visual
    if (!makeCurrent()) return false;
    // A software rasteriser pays for every sample (4 samples cost about twice the frame on
    // llvmpipe); there the window is made again without them and the FXAA pass smooths instead.
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
                          renderer.find("SwiftShader") != std::string::npos;
    GLint gotSamples = 0;
    glGetIntegerv(GL_SAMPLES, &gotSamples);
    if (software && gotSamples > 1 && !o.msaaOnSoftware) {
      reopenWithoutSamples();
      if (!makeCurrent()) return false;
    }
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    vsync_ = o.vsync && SDL_GL_GetSwapInterval() == 1;
#ifdef GL_SAMPLES_PASSED
    countFragments_ = o.countFragments;
#endif
    sceneScale_ = std::clamp(o.sceneScale, 0.25f, 1.0f);
    if (!Setup(error)) return false;
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    // Anti-aliasing: the window's samples when it has them, else the FXAA pass over an offscreen
    // picture of the scene (the interface is drawn after it, unfiltered).
    useFxaa_ = o.msaa > 1 && (o.fxaa || samples < 2);
    Log::Info("Render: OpenGL {} on {} ({}), window {}x{}, {} samples{}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), SDL_GetCurrentVideoDriver(), o.width, o.height,
              samples > 1 ? samples : 1, useFxaa_ ? ", FXAA" : "");
    return true;
  }

  bool gpu() const override { return true; }
  bool vsync() const { return vsync_; }

  void DrawableSize(int& w, int& h, float& dpi) {
    SDL_GL_GetDrawableSize(window_, &w, &h);
    float ddpi = 0;
    int display = SDL_GetWindowDisplayIndex(window_);
    // Each condition guards the next one, so 96 is used when the display is unknown, the query
    // fails or the reported density is zero.
    dpi = (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) ? ddpi : 96.0f;
  }

  // -- textures --------------------------------------------------------------------------------
  void ForgetTexture(TextureId id) override {
    // An id belongs either to a plain texture or to a render target, and the caller does not say
    // which, so both maps are searched.
    auto it = textures_.find(id);
    if (it != textures_.end()) {
      glDeleteTextures(1, &it->second.tex);
      textures_.erase(it);
    }
    auto t = targets_.find(id);
    if (t != targets_.end()) {
      FreeTarget(t->second);
      targets_.erase(t);
    }
  }

  bool CreateTarget(RenderTexture& t) override {
    // Drops storage that already exists under this id, so creating a target twice does not leave
    // the first set of GL objects behind.
    ForgetTarget(t.id());
    GpuTarget g;
    glGenTextures(1, &g.color);
    glBindTexture(GL_TEXTURE_2D, g.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &g.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.color, 0);
    if (t.depth() > 0) {
      glGenRenderbuffers(1, &g.depth);
      glBindRenderbuffer(GL_RENDERBUFFER, g.depth);
      // More than 16 bits asks for a 24-bit buffer, anything from 1 to 16 for a 16-bit one.
      glRenderbufferStorage(GL_RENDERBUFFER, t.depth() > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, t.width(),
                            t.height());
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.depth);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
      // A failed target never enters the map. SetTarget() then keeps the screen or scene
      // framebuffer, and BindTexture() uses white.
      FreeTarget(g);
      return false;
    }
    targets_[t.id()] = g;
    return true;
  }

  void ReleaseTarget(RenderTexture& t) override { ForgetTarget(t.id()); }

  bool ReadTarget(const RenderTexture& t, std::vector<uint8_t>& rgba) override {
    auto it = targets_.find(t.id());
    if (it == targets_.end()) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, it->second.fbo);
    ReadPixels(t.width(), t.height(), rgba);
    // Reading borrows the framebuffer binding; currentFbo_ is bound again so that the camera pass
    // under way continues into its own target.
    glBindFramebuffer(GL_FRAMEBUFFER, currentFbo_);
    return true;
  }

  // -- frame -----------------------------------------------------------------------------------
  void BeginFrame(int w, int h) override {
    screenW_ = w;
    screenH_ = h;
    stats = {};
    // The cameras draw into the scene picture when it is filtered or drawn at a lower resolution.
    const bool scaled = sceneScale_ < 1.0f;
    // Adding 0.5 rounds to the nearest pixel: at scale 0.5, 540 becomes 270 and 541 becomes 271.
    // The minimum of 1 keeps a tiny window from asking for an empty texture.
    const int sw = scaled ? std::max(1, static_cast<int>(static_cast<float>(w) * sceneScale_ + 0.5f)) : w;
    const int sh = scaled ? std::max(1, static_cast<int>(static_cast<float>(h) * sceneScale_ + 0.5f)) : h;
    // SceneTarget() may fail; inScene_ is then false and this frame goes straight to the screen at
    // full size.
    inScene_ = (useFxaa_ || scaled) && SceneTarget(sw, sh);
    sceneDrawn_ = false;
    pendingClears_.clear();
    // At full size the scene picture is only bound once something besides a clear is drawn to the
    // screen: a frame of interface only is drawn straight to the screen (no picture to filter or
    // copy). Clears made before that go to the screen and are replayed into the picture.
    sceneDeferred_ = inScene_ && !scaled;
    // While the picture is deferred, inScene_ stays off so that SetTarget() binds the screen;
    // EnterScene() turns it on.
    if (sceneDeferred_) inScene_ = false;
    currentFbo_ = inScene_ ? scene_.fbo : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, currentFbo_);
    vpX_ = vpY_ = 0;
    vpW_ = inScene_ ? sw : w;
    vpH_ = inScene_ ? sh : h;
    glViewport(0, 0, vpW_, vpH_);
    glDisable(GL_SCISSOR_TEST);
  }

  void FinishScene() override {
    sceneDeferred_ = false;  // never entered: the screen already holds the clears
    if (!inScene_) return;
    inScene_ = false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    currentFbo_ = 0;
    glViewport(0, 0, screenW_, screenH_);
    // A scissor box would also cut the copy to the screen below, so it is switched off before
    // either path.
    glDisable(GL_SCISSOR_TEST);
    const bool scaled = sceneW_ != screenW_ || sceneH_ != screenH_;
    if (!sceneDrawn_ || scaled) {
      // Only clears reached the picture (an interface-only screen): it has no edges to smooth,
      // and a copy costs a fraction of the filter. A picture drawn at a lower resolution is
      // stretched over the screen with bilinear filtering (which softens its edges; no FXAA).
      glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
      // Only the read side is bound to the scene, so the copy lands on the screen. At equal sizes
      // nearest filtering copies pixel for pixel.
      glBlitFramebuffer(0, 0, sceneW_, sceneH_, 0, 0, screenW_, screenH_, GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_.color);
    glBindVertexArray(emptyVao_);
    auto filter = [this](const FxaaProgram& f) {
      glUseProgram(f.id);
      glUniform1i(f.tex, 0);
      glUniform2f(f.invSize, 1.0f / static_cast<float>(screenW_), 1.0f / static_cast<float>(screenH_));
      // Fetching a texel outside the picture is undefined, so the shaders clamp to this last valid
      // index, for example 539 and 959 on a 540 x 960 screen.
      glUniform2i(f.maxTexel, screenW_ - 1, screenH_ - 1);
      BeginCount(FragmentPass::Post);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      EndCount();
      stats.drawCalls++;
      stats.triangles++;
    };
    if (fxaaMark_.id) {
      // Copy and mark the edges in the screen's depth buffer, then filter where they are marked.
      glEnable(GL_DEPTH_TEST);
      // GL writes depth only while the depth test is enabled, so the test is left on and made to
      // pass everywhere instead of being switched off.
      glDepthFunc(GL_ALWAYS);
      glDepthMask(GL_TRUE);
      filter(fxaaMark_);
      // The triangle at clip depth 0 has window depth 0.5. It passes where the mark is 1 and fails
      // where it is 0, and with depth writes off the marks stay intact while it is drawn.
      glDepthFunc(GL_LESS);
      glDepthMask(GL_FALSE);
      filter(fxaaEdges_);
      glDisable(GL_DEPTH_TEST);
      // Puts the usual comparison back. DrawParticles() does not set one of its own and depends on
      // this.
      glDepthFunc(GL_LEQUAL);
    } else {
      filter(fxaa_);
    }
    glDepthMask(GL_TRUE);
  }

  // The first thing besides a clear drawn to the screen in a deferred frame: from here on the
  // screen's camera passes go to the scene picture, starting with the clears made so far.
  void EnterScene() {
    // Nothing to do when the picture is not wanted or has already been entered. A pass into a
    // render texture must not enter it either, since the framebuffer would be switched away under
    // that pass.
    if (!sceneDeferred_ || currentFbo_ != 0) return;
    sceneDeferred_ = false;
    inScene_ = true;
    currentFbo_ = scene_.fbo;
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    for (const PendingClear& p : pendingClears_) {
      // Each clear is repeated with the viewport it was made for, so a camera that covers half the
      // screen clears only its half. No scaling is needed because a deferred picture has the size
      // of the screen.
      glViewport(p.x, p.y, p.w, p.h);
      glScissor(p.x, p.y, p.w, p.h);
      ClearBound(p.color, p.c, p.depth);
    }
    pendingClears_.clear();
    // The loop leaves the last clear's viewport set; this brings back the one of the pass that is
    // about to draw.
    ApplyViewport();
  }

  void SetTarget(RenderTexture* target, const Rect& vp) override {
    // In a deferred frame this is the screen for now; EnterScene() changes the binding when the
    // first real draw comes.
    GLuint fbo = inScene_ ? scene_.fbo : 0;
    if (target) {
      auto it = targets_.find(target->id());
      // A render texture gets its storage on first use. If that fails, the pass falls back to the
      // framebuffer chosen above.
      if (it == targets_.end() && CreateTarget(*target)) it = targets_.find(target->id());
      if (it != targets_.end()) fbo = it->second.fbo;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    currentFbo_ = fbo;
    // A screen viewport maps onto the scene picture, which may be smaller than the screen.
    const float sx = !target && inScene_ && screenW_ > 0 ? static_cast<float>(sceneW_) / static_cast<float>(screenW_) : 1.0f;
    const float sy = !target && inScene_ && screenH_ > 0 ? static_cast<float>(sceneH_) / static_cast<float>(screenH_) : 1.0f;
    // For a 540 pixel screen drawn into a 270 pixel picture the factor is 0.5, so a viewport at x
    // 270 with width 270 becomes x 135 with width 135. Sizes are kept at 1 or more for viewports
    // that round to nothing.
    GLint x = static_cast<GLint>(vp.x * sx + 0.5f), y = static_cast<GLint>(vp.y * sy + 0.5f);
    GLsizei w = std::max<GLsizei>(1, static_cast<GLsizei>(vp.width * sx + 0.5f)),
            h = std::max<GLsizei>(1, static_cast<GLsizei>(vp.height * sy + 0.5f));
    vpX_ = x;
    vpY_ = y;
    vpW_ = w;
    vpH_ = h;
    ApplyViewport();
    targetW_ = target ? target->width() : screenW_;
    targetH_ = target ? target->height() : screenH_;
    viewport_ = vp;
  }

  void ApplyViewport() {
    glViewport(vpX_, vpY_, vpW_, vpH_);
    // Setting the box does not switch the test on; ClearBound() does that for the length of a
    // clear.
    glScissor(vpX_, vpY_, vpW_, vpH_);
  }

  void Clear(bool color, const Color& c, bool depth) override {
    if (!color && !depth) return;
    // The clear is both recorded and carried out. If the frame later enters the scene picture the
    // record is replayed there; if it never does, the screen already shows the right result.
    if (sceneDeferred_ && currentFbo_ == 0) pendingClears_.push_back({vpX_, vpY_, vpW_, vpH_, color, depth, c});
    ClearBound(color, c, depth);
  }

  // Clears the viewport of the bound framebuffer.
  void ClearBound(bool color, const Color& c, bool depth) {
    // glClear ignores the viewport but obeys the scissor box, so the test is what confines the
    // clear to the area last set with glScissor.
    glEnable(GL_SCISSOR_TEST);
    glClearColor(c.r, c.g, c.b, c.a);
    // Clearing obeys the write masks too. A mask left off by an earlier draw would leave old depth
    // or colour in place.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0));
    glDisable(GL_SCISSOR_TEST);
  }

  void DrawSky(const Material& sky, const Matrix4& invViewProj, const Vector3& camPos) override {
    // This has to come before the state below is set, since replaying the clears changes the depth
    // mask and the scissor test.
    EnterScene();
    glUseProgram(sky_.id);
    glUniformMatrix4fv(sky_.invViewProj, 1, GL_FALSE, &invViewProj[0][0]);
    (void)camPos;
    Uniform(sky_.top, sky.HasColor("_SkyTop") ? sky.GetColor("_SkyTop") : Color(0.35f, 0.6f, 0.95f));
    Uniform(sky_.horizon, sky.HasColor("_SkyHorizon") ? sky.GetColor("_SkyHorizon") : Color(0.85f, 0.92f, 1.0f));
    Uniform(sky_.bottom, sky.HasColor("_SkyBottom") ? sky.GetColor("_SkyBottom") : Color(0.8f, 0.85f, 0.9f));
    float e = sky.GetFloat("_Exponent");
    // With an exponent of 0, pow() gives 1 at every height and the whole upper sky would take the
    // top colour, so values that are not positive use 0.6.
    glUniform1f(sky_.exponent, e > 0 ? e : 0.6f);
    // Behind everything drawn so far: only the pixels still at the cleared depth take the sky.
    glEnable(GL_DEPTH_TEST);
    // The sky lies at depth 1, the same value a clear leaves, so a strict less-than test would
    // reject it everywhere.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    // The vertices come from gl_VertexID alone, but a core context still requires some vertex
    // array to be bound.
    glBindVertexArray(emptyVao_);
    // Tells FinishScene() that the picture holds more than clears; draws into render textures do
    // not count.
    if (inScene_ && currentFbo_ == scene_.fbo) sceneDrawn_ = true;
    BeginCount(FragmentPass::Sky);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EndCount();
    glDepthMask(GL_TRUE);
    stats.drawCalls++;
    stats.triangles++;
  }

  void DrawMeshes(const std::vector<MeshDraw>& draws, const Matrix4& viewProj, const Lighting& l,
                  bool transparent) override {
    if (draws.empty()) return;
    EnterScene();
    ++meshPass_;
    const int sceneBits = (l.fog && l.fogDensity > 0 ? kMeshFog : 0) | (l.rim.r > 0 || l.rim.g > 0 || l.rim.b > 0 ? kMeshRim : 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (transparent) {
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    if (inScene_ && currentFbo_ == scene_.fbo) sceneDrawn_ = true;
    BeginCount(transparent ? FragmentPass::Transparent : FragmentPass::Opaque);
    const Material* lastMat = nullptr;
    uint32_t lastMatVersion = 0;
    GLuint lastVao = 0;
    MeshProgram* prog = nullptr;
    static const Material kDefault;
    for (const MeshDraw& d : draws) {
      GpuMesh* gm = Upload(d);
      if (!gm || gm->count == 0) continue;
      const Material* m = d.material ? d.material : &kDefault;
      if (m != lastMat || m->version() != lastMatVersion) {
        const bool lit = m->shader() != ShaderKind::Unlit;
        int bits = (lit ? kMeshLit : 0) | (m->mainTexture() ? kMeshTex : 0) | sceneBits;
        if (!lit) bits &= ~kMeshRim;
        MeshProgram* next = UseMeshProgram(bits, viewProj, l);
        if (!next) continue;
        if (next != prog) {
          prog = next;
          glUseProgram(prog->id);
        }
        Uniform(prog->color, m->color());
        if (m->mainTexture()) BindTexture(m->mainTexture()->id(), prog->vflip, true);
        lastMat = m;
        lastMatVersion = m->version();
      }
      glUniformMatrix4fv(prog->model, 1, GL_FALSE, &d.model[0][0]);
      glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(d.model)));
      glUniformMatrix3fv(prog->normalMat, 1, GL_FALSE, &nm[0][0]);
      glFrontFace(glm::determinant(glm::mat3(d.model)) < 0 ? GL_CCW : GL_CW);
      if (gm->vao != lastVao) {
        glBindVertexArray(gm->vao);
        lastVao = gm->vao;
      }
      glDrawElements(GL_TRIANGLES, gm->count, gm->indexType, nullptr);
      stats.drawCalls++;
      stats.triangles += gm->count / 3;
    }
    EndCount();
    glFrontFace(GL_CW);
    glDepthMask(GL_TRUE);
  }

  void DrawParticles(const std::vector<ParticleVertex>& quads, const Material* material, const Matrix4& viewProj,
                     const Lighting& l) override {
    if (quads.empty()) return;
    EnterScene();
    // Four vertices make a quad; one to three left over at the end get no indices and are not
    // drawn.
    size_t nq = quads.size() / 4;
    std::vector<uint32_t> idx;
    idx.reserve(nq * 6);
    // Each quad becomes two triangles that share the diagonal from its first to its third corner:
    // 0 1 2, 0 2 3, then 4 5 6, 4 6 7 for the next quad.
    for (uint32_t q = 0; q < nq; ++q) idx.insert(idx.end(), {q * 4, q * 4 + 1, q * 4 + 2, q * 4, q * 4 + 2, q * 4 + 3});
    glUseProgram(particle_.id);
    glUniformMatrix4fv(particle_.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniform1i(particle_.tex, 0);
    bool useTex = material && material->mainTexture();
    glUniform1i(particle_.useTex, useTex ? 1 : 0);
    Uniform(particle_.color, material ? material->color() : Color::White());
    glUniform1i(particle_.fog, l.fog ? 1 : 0);
    Uniform3(particle_.fogColor, l.fogColor);
    glUniform1f(particle_.fogDensity, l.fogDensity);
    glUniform3f(particle_.camPos, l.cameraPosition.x, l.cameraPosition.y, l.cameraPosition.z);
    glActiveTexture(GL_TEXTURE0);
    // Id 0 binds the white texture, so the sampler has something valid bound even when the shader
    // does not read it.
    BindTexture(useTex ? material->mainTexture()->id() : 0, -1, true);
    glEnable(GL_DEPTH_TEST);
    // Particles are hidden by solid objects but not by one another, and with culling off a quad
    // shows from both sides.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glBufferData(GL_ARRAY_BUFFER, quads.size() * sizeof(ParticleVertex), quads.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 4, idx.data(), GL_STREAM_DRAW);
    // The attribute pointers remember the buffer bound at this moment, so the layout has to follow
    // the binding of dynVbo_.
    SetDynLayout(true);
    if (inScene_ && currentFbo_ == scene_.fbo) sceneDrawn_ = true;
    BeginCount(FragmentPass::Particles);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, nullptr);
    EndCount();
    stats.drawCalls++;
    stats.triangles += static_cast<int>(nq * 2);
    glDepthMask(GL_TRUE);
  }

  void Draw2D(const std::vector<Vertex2D>& v, const std::vector<uint32_t>& idx, TextureId texture, const Rect* clip,
              int passW, int passH) override {
    Texture* found = texture ? Texture::Find(texture) : nullptr;
    // An id that finds no texture selects the plain colour program, which gives the same picture
    // as sampling white.
    const Program2D& p2d = p2d_[found ? 1 : 0];
    glUseProgram(p2d.id);
    glUniform2f(p2d.size, static_cast<float>(passW), static_cast<float>(passH));
    if (found) {
      glUniform1i(p2d.tex, 0);
      glActiveTexture(GL_TEXTURE0);
      BindTexture(texture, p2d.vflip, false);
      auto* t2 = dynamic_cast<Texture2D*>(found);
      // A render texture is not a Texture2D, so the cast gives null and its pixels are treated as
      // straight alpha.
      glUniform1i(p2d.premultiplied, t2 && t2->premultiplied() ? 1 : 0);
    }
    // The pass covers width x height pixels from the corner of the bound framebuffer, whatever
    // viewport the last camera used.
    glViewport(0, 0, passW, passH);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The shader has already multiplied by alpha, so the source is added as it is. White at alpha
    // 0.5 over black adds 0.5 and gives mid grey; multiplying again would give 0.25.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (clip) {
      glEnable(GL_SCISSOR_TEST);
      // GL rejects a negative scissor size and would keep the previous box, so such sizes become 0
      // and nothing is drawn.
      glScissor(static_cast<GLint>(clip->x), static_cast<GLint>(clip->y), static_cast<GLsizei>(std::max(clip->width, 0.0f)),
                static_cast<GLsizei>(std::max(clip->height, 0.0f)));
    }
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(Vertex2D), v.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 4, idx.data(), GL_STREAM_DRAW);
    SetDynLayout(false);
    BeginCount(FragmentPass::Interface);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, nullptr);
    EndCount();
    if (clip) glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    stats.drawCalls++;
    stats.triangles += static_cast<int>(idx.size() / 3);
  }

  void EndFrame() override {
    glBindVertexArray(0);
    // The counts go into this frame's stats, so they are read before the next BeginFrame() clears
    // them.
    ReadCounts();
    // Drop uploads of meshes that no longer exist.
    if (++frame_ % 120 == 0) {
      for (auto it = meshes_.begin(); it != meshes_.end();) {
        // A mesh drawn without an owner has an empty weak pointer, which also counts as expired.
        // Its upload is dropped here and made again on its next draw.
        if (it->second.owner.expired()) {
          FreeMesh(it->second);
          it = meshes_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  void Present() override { SDL_GL_SwapWindow(window_); }

  bool ReadScreen(std::vector<uint8_t>& rgba, int& w, int& h) override {
    // Reads the window's back buffer, so it belongs after FinishScene(), when the scene has
    // reached the screen, and before Present(), after which the buffer's contents are undefined.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    w = screenW_;
    h = screenH_;
    ReadPixels(w, h, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, currentFbo_);
    return true;
  }

 private:
  bool Setup(std::string& error) {
    sky_.id = Program(kSkyVs, kSkyFs, error);
    particle_.id = Program(kParticleVs, kParticleFs, error);
    p2d_[0].id = Program(k2dVs, k2dFs, error);
    p2d_[1].id = Program(k2dVs, k2dFs, error, "#define TEX\n");
    fxaa_.id = Program(kScreenVs, kFxaaFs, error);
    // Only the plain lit mesh variant is required at start-up. The others are built when first
    // needed, and a failure there costs the meshes that use it, not the whole device.
    if (!MeshProgramFor(kMeshLit, error) || !sky_.id || !particle_.id || !p2d_[0].id || !p2d_[1].id || !fxaa_.id) {
      error = "shader build failed: " + error;
      return false;
    }
    auto U = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    sky_.invViewProj = U(sky_.id, "uInvViewProj");
    sky_.top = U(sky_.id, "uTop");
    sky_.horizon = U(sky_.id, "uHorizon");
    sky_.bottom = U(sky_.id, "uBottom");
    sky_.exponent = U(sky_.id, "uExponent");
    GLuint pp = particle_.id;
    particle_.viewProj = U(pp, "uViewProj");
    particle_.tex = U(pp, "uTex");
    particle_.useTex = U(pp, "uUseTex");
    particle_.color = U(pp, "uColor");
    particle_.fog = U(pp, "uFog");
    particle_.fogColor = U(pp, "uFogColor");
    particle_.fogDensity = U(pp, "uFogDensity");
    particle_.camPos = U(pp, "uCamPos");
    for (Program2D& p : p2d_) {
      p.size = U(p.id, "uSize");
      p.tex = U(p.id, "uTex");
      p.vflip = U(p.id, "uVFlip");
      p.premultiplied = U(p.id, "uPremultiplied");
    }
    auto fxaaUniforms = [&U](FxaaProgram& f) {
      f.tex = U(f.id, "uTex");
      f.invSize = U(f.id, "uInvSize");
      f.maxTexel = U(f.id, "uMaxTexel");
    };
    fxaaUniforms(fxaa_);
    // The two-pass filter needs a depth buffer under the screen; without it (or when its shaders
    // do not build) the single pass filters.
    GLint screenDepth = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Empties GL's list of older errors, so that the check after the next call reports on that
    // call alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // For the window's own framebuffer the attachment is named GL_DEPTH; GL_DEPTH_ATTACHMENT names
    // the one of a created framebuffer.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &screenDepth);
    if (glGetError() != GL_NO_ERROR) screenDepth = 0;
    if (screenDepth > 0) {
      std::string passError;
      fxaaMark_.id = Program(kScreenVs, kFxaaMarkFs, passError);
      fxaaEdges_.id = Program(kScreenVs, kFxaaFs, passError, "#define MID_DEPTH\n");
      if (!fxaaMark_.id || !fxaaEdges_.id) {
        Log::Warning("Render: the two-pass FXAA did not build ({}); filtering in one pass", passError);
        glDeleteProgram(fxaaMark_.id);
        glDeleteProgram(fxaaEdges_.id);
        // FinishScene() looks at fxaaMark_ alone, so both ids are cleared together: half a pair
        // must not select the two-pass path.
        fxaaMark_.id = fxaaEdges_.id = 0;
      } else {
        fxaaUniforms(fxaaMark_);
        fxaaUniforms(fxaaEdges_);
      }
    }

    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &dynVao_);
    glGenBuffers(1, &dynVbo_);
    glGenBuffers(1, &dynIbo_);
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint8_t px[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFrontFace(GL_CW);
    return glGetError() == GL_NO_ERROR || true;
  }

  // The mesh program variant `bits`, built on first use (null, logged once, when it does not build).
  MeshProgram* MeshProgramFor(int bits, std::string& error) {
    MeshProgram& p = meshPrograms_[bits];
    // A variant is built, failed or untried. A known failure returns null without adding to
    // `error`, which is how UseMeshProgram() logs it just once.
    if (p.id || p.failed) return p.id ? &p : nullptr;
    std::string defines;
    if (bits & kMeshLit) defines += "#define LIT\n";
    if (bits & kMeshTex) defines += "#define TEX\n";
    if (bits & kMeshFog) defines += "#define FOG\n";
    if (bits & kMeshRim) defines += "#define RIM\n";
    p.id = Program(kMeshVs, kMeshFs, error, defines.c_str(), kToneMap);
    if (!p.id) {
      p.failed = true;
      return nullptr;
    }
    auto U = [&p](const char* n) { return glGetUniformLocation(p.id, n); };
    p.model = U("uModel");
    p.viewProj = U("uViewProj");
    p.normalMat = U("uNormalMat");
    p.color = U("uColor");
    p.tex = U("uTex");
    p.vflip = U("uVFlip");
    p.lightDir = U("uLightDir");
    p.lightColor = U("uLightColor");
    p.ambient = U("uAmbient");
    p.ambientGround = U("uAmbientGround");
    p.rim = U("uRim");
    p.fogColor = U("uFogColor");
    p.fogDensity2 = U("uFogDensity2");
    p.camPos = U("uCamPos");
    glUseProgram(p.id);
    // A program keeps its uniform values, so the sampler's unit is set a single time here.
    glUniform1i(p.tex, 0);
    return &p;
  }

  // The variant `bits` with this pass's scene uniforms set (once per DrawMeshes call).
  MeshProgram* UseMeshProgram(int bits, const Matrix4& viewProj, const Lighting& l) {
    std::string error;
    MeshProgram* p = MeshProgramFor(bits, error);
    if (!p) {
      if (!error.empty()) Log::Error("Render: a mesh shader variant ({}) did not build: {}", bits, error);
      return nullptr;
    }
    // Two materials that share a variant within one call find the scene values already set; only
    // their own colour and texture change.
    if (p->pass == meshPass_) return p;
    p->pass = meshPass_;
    glUseProgram(p->id);
    glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3f(p->lightDir, l.lightDirection.x, l.lightDirection.y, l.lightDirection.z);
    Uniform3(p->lightColor, l.lightColor);
    Uniform3(p->ambient, l.ambient);
    Uniform3(p->ambientGround, l.ambientGround);
    Uniform3(p->rim, l.rim);
    Uniform3(p->fogColor, l.fogColor);
    // Squared here once instead of in every pixel: 0.02 becomes 0.0004. Variants without fog have
    // no such uniform and ignore the call.
    glUniform1f(p->fogDensity2, l.fogDensity * l.fogDensity);
    glUniform3f(p->camPos, l.cameraPosition.x, l.cameraPosition.y, l.cameraPosition.z);
    return p;
  }

  // Fragment counting (measurement only): one occlusion query per counted draw, read back at the
  // end of the frame.
  void BeginCount(FragmentPass pass) {
#ifdef GL_SAMPLES_PASSED
    if (!countFragments_) return;
    // The pool grows to the largest number of counted draws in a frame and is then reused, since
    // ReadCounts() resets the used count.
    if (queriesUsed_ == queries_.size()) {
      GLuint q = 0;
      glGenQueries(1, &q);
      queries_.push_back(q);
    }
    queryPasses_.resize(queries_.size());
    queryPasses_[queriesUsed_] = pass;
    // GL allows one active query of this kind at a time, so each BeginCount() needs its EndCount()
    // before the next. With a multisampled framebuffer it counts samples, so a covered pixel can
    // add more than one.
    glBeginQuery(GL_SAMPLES_PASSED, queries_[queriesUsed_++]);
#else
    (void)pass;
#endif
  }
  void EndCount() {
#ifdef GL_SAMPLES_PASSED
    if (countFragments_) glEndQuery(GL_SAMPLES_PASSED);
#endif
  }
  void ReadCounts() {
    for (size_t i = 0; i < queriesUsed_; ++i) {
      GLuint n = 0;
      // Asking for the result waits until the GPU has finished the query, which is the stall that
      // counting costs.
      glGetQueryObjectuiv(queries_[i], GL_QUERY_RESULT, &n);
      stats.fragments[static_cast<int>(queryPasses_[i])] += n;
    }
    queriesUsed_ = 0;
  }

  // Particles and 2D batches share dynVao_, so the layout is rewritten for every draw, with
  // dynVao_ and dynVbo_ bound. The offsets follow the vertex structs: three position floats, two
  // texture floats and a packed colour give 0, 12 and 20; with two position floats they are 0, 8
  // and 16. The colour bytes are normalised, so 255 arrives as 1.0.
  void SetDynLayout(bool particles) {
    if (particles) {
      GLsizei s = sizeof(ParticleVertex);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(0));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(12));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<void*>(20));
    } else {
      GLsizei s = sizeof(Vertex2D);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(0));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(8));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<void*>(16));
    }
    glDisableVertexAttribArray(3);
  }

  // Binds texture `id` on unit 0 and sets the v flip uniform (loc < 0: none). Texture2D rows are
  // top first at t = 0; render targets have their bottom row at t = 0.
  void BindTexture(TextureId id, GLint vflipLoc, bool bottomUpCoords) {
    Texture* t = id ? Texture::Find(id) : nullptr;
    // White stays in place for id 0, for an id whose texture is gone and for a render texture
    // without storage.
    GLuint gl = white_;
    bool isTarget = false;
    if (auto* rt = dynamic_cast<RenderTexture*>(t)) {
      auto it = targets_.find(rt->id());
      if (it != targets_.end()) {
        gl = it->second.color;
        isTarget = true;
      }
    } else if (auto* t2 = dynamic_cast<Texture2D*>(t)) {
      gl = UploadTexture(*t2);
    }
    glBindTexture(GL_TEXTURE_2D, gl);
    if (vflipLoc >= 0) {
      // Mesh coordinates are bottom-up, Draw2D's top-down; targets are stored bottom-up.
      bool flip = bottomUpCoords ? !isTarget : isTarget;
      // Of the four cases two flip: a Texture2D on a mesh and a render target in Draw2D. A render
      // target on a mesh and a Texture2D in Draw2D already agree with their coordinates.
      glUniform1f(vflipLoc, flip ? 1.0f : 0.0f);
    }
  }

  // The levels below the first, made on the CPU and uploaded as they are. glGenerateMipmap would
  // do it on the GPU, but a software rasteriser runs it as a blit that must first finish the
  // frame's queued drawing: the first such upload of a frame cost about 40 ms of main-thread time
  // there, against well under 1 ms for the halving here.
  static void UploadMipLevels(const Texture2D& t) {
    std::vector<uint8_t> level;
    const uint8_t* src = t.pixels().data();
    int w = t.width(), h = t.height();
    for (GLint i = 1; w > 1 || h > 1; ++i) {
      level = HalveRgba8(src, w, h, t.bytesPerPixel());
      w = std::max(1, w / 2);
      h = std::max(1, h / 2);
      PutPixels(t, i, 0, w, h, level.data(), true);
      src = level.data();
    }
  }

  // Writes `w` x `rows` pixels in t's format: the whole of mip level `level` (allocate), or rows
  // from `top` on in level 0. Alpha8 (font coverage) stays one channel on the GPU where GL has
  // swizzles: GL_R8, read as (1, 1, 1, red) as set when the texture is made. Without them (WebGL
  // 2) the rows are widened to white RGBA here; the CPU copy is one channel either way.
  static void PutPixels(const Texture2D& t, GLint level, int top, int w, int rows, const uint8_t* px, bool allocate) {
    const bool alpha8 = t.format() == TextureFormat::Alpha8, oneChannel = alpha8 && glapi::kTextureSwizzle;
    std::vector<uint8_t> wide;
    if (alpha8 && !oneChannel && px) {
      const size_t n = static_cast<size_t>(w) * rows;
      wide.assign(n * 4, 255);
      for (size_t i = 0; i < n; ++i) wide[i * 4 + 3] = px[i];
      px = wide.data();
    }
    const GLenum format = oneChannel ? GL_RED : GL_RGBA;
    if (allocate)
      glTexImage2D(GL_TEXTURE_2D, level, oneChannel ? GL_R8 : GL_RGBA8, w, rows, 0, format, GL_UNSIGNED_BYTE, px);
    else
      glTexSubImage2D(GL_TEXTURE_2D, level, 0, top, w, rows, format, GL_UNSIGNED_BYTE, px);
  }

  // Filtering and wrapping of the bound texture, when they changed. A new texture gets them
  // before its first level is stored: Mesa's llvmpipe sizes the storage as the first level
  // arrives, and without the mipmapped filter set by then it stored that level alone, then the
  // whole chain again when the next level came, the first copy held until the texture's first
  // draw (a 512 x 512 sprite: 1 MiB more for a while, and a copy of it at that draw).
  static void ApplySampler(const Texture2D& t, GpuTexture& g) {
    if (g.samplerVersion == t.samplerVersion()) return;
    GLint f = t.filterMode() == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLint w = t.wrapMode() == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    t.mipmaps() ? (f == GL_NEAREST ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
    g.samplerVersion = t.samplerVersion();
  }

  GLuint UploadTexture(Texture2D& t) {
    GpuTexture& g = textures_[t.id()];
    bool fresh = g.tex == 0;
    if (fresh) {
      glGenTextures(1, &g.tex);
      glBindTexture(GL_TEXTURE_2D, g.tex);
      if (glapi::kTextureSwizzle && t.format() == TextureFormat::Alpha8) {
        for (GLenum c : {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B})
          glTexParameteri(GL_TEXTURE_2D, c, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
      }
      ApplySampler(t, g);
      PutPixels(t, 0, 0, t.width(), t.height(), t.hasPixels() ? t.pixels().data() : nullptr, true);
      if (t.mipmaps()) UploadMipLevels(t);
      t.ClearDirty();
      g.version = t.version();
    } else {
      glBindTexture(GL_TEXTURE_2D, g.tex);
      if (g.version != t.version()) {
        int top = t.dirtyTop(), bottom = t.dirtyBottom();
        if (bottom > top)
          PutPixels(t, 0, top, t.width(), bottom - top,
                    t.pixels().data() + static_cast<size_t>(top) * t.width() * t.bytesPerPixel(), false);
        if (t.mipmaps()) UploadMipLevels(t);
        t.ClearDirty();
        g.version = t.version();
      }
    }
    t.PixelsUploaded();  // the GPU has them now: a picture that is only drawn lets its copy go
    ApplySampler(t, g);
    return g.tex;
  }

  GpuMesh* Upload(const MeshDraw& d) {
    GpuMesh& g = meshes_[d.mesh];
    bool stale = g.raw != d.mesh || (d.owner && g.owner.lock() != *d.owner);
    // Texture coordinates go up with the first textured draw of a mesh that has them.
    const bool textured = d.material && d.material->mainTexture();
    if (!stale && g.version == d.mesh->version() && g.vao && !(textured && g.meshHasUvs && !g.uvs)) return &g;
    if (!g.vao) {
      glGenVertexArrays(1, &g.vao);
      glGenBuffers(1, &g.vbo);
      glGenBuffers(1, &g.ibo);
    }
    const Mesh& m = *d.mesh;
    if (m.arraysReleased() && !m.EnsureArrays()) return nullptr;  // freed after an earlier upload
    const bool uvs = textured && !m.uvs.empty();
    const GLsizei stride = uvs ? kMeshVertexUvBytes : kMeshVertexBytes;
    std::vector<uint8_t> v(m.positions.size() * stride);
    for (size_t i = 0; i < m.positions.size(); ++i) {
      uint8_t* out = v.data() + i * stride;
      const PackedNormal n = PackNormal(i < m.normals.size() ? m.normals[i] : Vec3::up);
      const uint32_t c = PackRgba(i < m.colors.size() ? m.colors[i] : Color::White());
      std::memcpy(out, &m.positions[i], 12);
      std::memcpy(out + 12, &n, 8);
      std::memcpy(out + 20, &c, 4);
      if (uvs) {
        const Vector2 uv = i < m.uvs.size() ? m.uvs[i] : Vector2(0);
        std::memcpy(out + 24, &uv, 8);
      }
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, v.size(), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    // Two-byte indices where they reach every vertex.
    if (m.positions.size() <= 65536) {
      std::vector<uint16_t> small(m.indices.begin(), m.indices.end());
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, small.size() * 2, small.data(), GL_STATIC_DRAW);
      g.indexType = GL_UNSIGNED_SHORT;
    } else {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, m.indices.size() * 4, m.indices.data(), GL_STATIC_DRAW);
      g.indexType = GL_UNSIGNED_INT;
    }
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_SHORT, GL_TRUE, stride, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(20));
    if (uvs) {
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
    } else {
      glDisableVertexAttribArray(2);  // untextured programs read no coordinates
    }
    g.uvs = uvs;
    g.meshHasUvs = !m.uvs.empty();
    g.count = static_cast<GLsizei>(m.indices.size());
    g.version = m.version();
    g.raw = d.mesh;
    if (d.owner) {
      g.owner = *d.owner;
      (*d.owner)->ArraysUploaded();  // the mesh frees its CPU copy if it may
    }
    return &g;
  }

  // The offscreen picture of the scene for the FXAA pass, kept at the screen's size.
  bool SceneTarget(int w, int h) {
    // The picture lasts across frames and is remade only when the size changes, as after a window
    // resize.
    if (scene_.fbo && sceneW_ == w && sceneH_ == h) return true;
    FreeTarget(scene_);
    glGenTextures(1, &scene_.color);
    glBindTexture(GL_TEXTURE_2D, scene_.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &scene_.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, scene_.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &scene_.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_.depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
      FreeTarget(scene_);
      // Both reasons for an offscreen picture are switched off, so later frames do not try again
      // and the warning appears once.
      useFxaa_ = false;
      sceneScale_ = 1.0f;
      Log::Warning("Render: no offscreen picture of the scene; drawing it at full size without anti-aliasing");
      return false;
    }
    sceneW_ = w;
    sceneH_ = h;
    return true;
  }

  void FreeMesh(GpuMesh& g) {
    GLuint b[2] = {g.vbo, g.ibo};
    glDeleteBuffers(2, b);
    glDeleteVertexArrays(1, &g.vao);
    // Zeroed names make Upload() generate new ones if the entry is used again.
    g = {};
  }

  void ForgetTarget(TextureId id) {
    auto it = targets_.find(id);
    if (it != targets_.end()) {
      FreeTarget(it->second);
      targets_.erase(it);
    }
  }

  void FreeTarget(GpuTarget& g) {
    // GL falls back to framebuffer 0 when the bound one is deleted; binding it explicitly keeps
    // currentFbo_ in step, so no later restore binds a dead name.
    if (g.fbo == currentFbo_) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      currentFbo_ = 0;
    }
    glDeleteFramebuffers(1, &g.fbo);
    glDeleteTextures(1, &g.color);
    if (g.depth) glDeleteRenderbuffers(1, &g.depth);
    g = {};
  }

  // Reads the bound framebuffer into RGBA rows top first.
  void ReadPixels(int w, int h, std::vector<uint8_t>& rgba) {
    rgba.resize(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL delivers the bottom row first, so rows are swapped from the outside in. With a height of
    // 5, rows 0 and 4 and rows 1 and 3 change places, and the middle row stays.
    size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < h / 2; ++y) {
      uint8_t* a = rgba.data() + y * row;
      uint8_t* b = rgba.data() + (h - 1 - y) * row;
      std::memcpy(tmp.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, tmp.data(), row);
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool vsync_ = false;
  int screenW_ = 0, screenH_ = 0, targetW_ = 0, targetH_ = 0;
  Rect viewport_;
  GLuint currentFbo_ = 0;
  MeshProgram meshPrograms_[kMeshVariants];
  uint64_t meshPass_ = 0;
  SkyProgram sky_;
  ParticleProgram particle_;
  Program2D p2d_[2];  // plain colour, textured
  FxaaProgram fxaa_;
  FxaaProgram fxaaMark_, fxaaEdges_;  // the two-pass filter (0: one pass)
  bool useFxaa_ = false, inScene_ = false;
  bool sceneDrawn_ = false;  // something besides clears went into the scene picture this frame
  bool sceneDeferred_ = false;  // the scene picture is wanted but not bound yet this frame
  std::vector<PendingClear> pendingClears_;
  GLint vpX_ = 0, vpY_ = 0;
  GLsizei vpW_ = 1, vpH_ = 1;
  float sceneScale_ = 1.0f;  // the scene picture's size against the screen (a setting; 1: full size)
  GpuTarget scene_;
  int sceneW_ = 0, sceneH_ = 0;
  GLuint emptyVao_ = 0, dynVao_ = 0, dynVbo_ = 0, dynIbo_ = 0, white_ = 0;
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<TextureId, GpuTexture> textures_;
  std::unordered_map<TextureId, GpuTarget> targets_;
  uint64_t frame_ = 0;
  [[maybe_unused]] bool countFragments_ = false;  // the browser build counts no fragments
  std::vector<GLuint> queries_;
  std::vector<FragmentPass> queryPasses_;
  size_t queriesUsed_ = 0;
};

std::unique_ptr<Device> CreateGlDevice(const WindowOptions& options, std::string& error) {
  auto d = std::make_unique<GlDevice>();
  if (!d->Open(options, error)) return nullptr;
  return d;
}

bool QueryWindow(Device& device, int& width, int& height, float& dpi) {
  // For a device without a window the outputs are left untouched, so the caller's earlier values
  // remain.
  auto* gl = dynamic_cast<GlDevice*>(&device);
  if (!gl) return false;
  gl->DrawableSize(width, height, dpi);
  return true;
}

}  // namespace engine::renderdetail
