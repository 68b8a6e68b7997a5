// The GL the device draws with. On the desktop: an OpenGL 3.3 core context, functions loaded by
// glad. In the browser: OpenGL ES 3.0 (WebGL 2), functions linked directly. The device keeps to
// the subset the two share; this header holds everything that differs (headers, the shader
// preamble, the context attributes, loading).
#pragma once

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <glad/gl.h>
#endif

namespace engine::renderdetail::glapi {

#ifdef __EMSCRIPTEN__
inline constexpr const char* kShaderHeader = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
inline constexpr const char* kContextName = "OpenGL ES 3.0 context";
// WebGL 2 leaves out texture swizzles: a one-channel picture cannot be read as white with alpha.
inline constexpr bool kTextureSwizzle = false;
inline void RequestContext() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
}
inline bool LoadFunctions() { return true; }
#else
inline constexpr const char* kShaderHeader = "#version 330 core\n";
inline constexpr const char* kContextName = "OpenGL 3.3 core context";
inline constexpr bool kTextureSwizzle = true;
inline void RequestContext() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
}
inline bool LoadFunctions() { return gladLoadGL(reinterpret_cast<GLADloadfunc>(SDL_GL_GetProcAddress)) != 0; }
#endif

}  // namespace engine::renderdetail::glapi
