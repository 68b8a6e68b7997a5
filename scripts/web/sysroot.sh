#!/usr/bin/env bash
# Builds the libraries the browser build links into a sysroot kept outside the clone:
#   ${RUNNER_WEB_CACHE:-~/.cache/runner-web}/sysroot
# SDL2, Bullet and Dear ImGui come from Debian's source packages (apt-get source), GoogleTest
# from /usr/src/googletest, the stb implementations from the stb headers; the header-only
# libraries are copied from their Debian packages. A library is rebuilt only when its version or
# its recipe number changes (a stamp per library), so a fresh clone reuses the cache. emscripten's own
# ports download from the internet and are not used.
set -euo pipefail
cache="${RUNNER_WEB_CACHE:-$HOME/.cache/runner-web}"
prefix="$cache/sysroot"
src="$cache/src"
work="$cache/build"
jobs="${RUNNER_WEB_JOBS:-$(nproc)}"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/lib/cmake" "$prefix/stamps" "$src" "$work"
# Every object of a threaded page is compiled with -pthread (shared memory needs atomics).
web_flags="-pthread -O2"

# A stamp holds the library's version and its recipe number here: raise the number when a recipe
# below changes, and that library is built again.
stamp_ok() { [ -f "$prefix/stamps/$1" ] && [ "$(cat "$prefix/stamps/$1")" = "$2" ]; }
stamp_set() { echo "$2" > "$prefix/stamps/$1"; }
installed_version() { dpkg-query -W -f='${Version}' "$1"; }
source_version() { apt-cache showsrc "$1" | awk '/^Version:/{print $2; exit}'; }

# Unpacks Debian source package $1 into $src once; prints its folder (<package>-<upstream version>).
debian_source() {
  local pkg="$1" version upstream dir
  version="$(source_version "$pkg")"
  upstream="${version#*:}"
  upstream="${upstream%-*}"
  dir="$src/$pkg-$upstream"
  if [ ! -d "$dir" ]; then
    (cd "$src" && apt-get source -qq "$pkg" > "$work/apt-source-$pkg.log" 2>&1) || {
      cat "$work/apt-source-$pkg.log" >&2
      echo "sysroot: apt-get source $pkg failed (scripts/install-web-deps.sh enables the source archive)" >&2
      exit 1; }
  fi
  [ -d "$dir" ] || { echo "sysroot: apt-get source $pkg did not give $dir" >&2; exit 1; }
  echo "$dir"
}

cmake_build() {  # name source-dir cmake-args...
  local name="$1" dir="$2"; shift 2
  rm -rf "$work/$name"
  echo "sysroot: building $name"
  emcmake cmake -S "$dir" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$web_flags" -DCMAKE_CXX_FLAGS="$web_flags" "$@" \
    > "$work/$name.configure.log" 2>&1 || { tail -n 40 "$work/$name.configure.log" >&2; exit 1; }
  cmake --build "$work/$name" -j"$jobs" > "$work/$name.build.log" 2>&1 || { tail -n 40 "$work/$name.build.log" >&2; exit 1; }
  cmake --install "$work/$name" > "$work/$name.install.log"
}

# --- SDL2 (Debian source package) -------------------------------------------------------------
v="$(source_version libsdl2) recipe 1"
if ! stamp_ok sdl2 "$v"; then
  d="$(debian_source libsdl2)"
  cmake_build sdl2 "$d" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=ON -DSDL_THREADS=ON
  stamp_set sdl2 "$v"
fi

# --- Bullet (Debian source package) -----------------------------------------------------------
v="$(source_version bullet) recipe 1"
if ! stamp_ok bullet "$v"; then
  d="$(debian_source bullet)"
  cmake_build bullet "$d" -DBUILD_SHARED_LIBS=OFF -DINSTALL_LIBS=ON -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF \
    -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_EGL=OFF
  # Its pkg-config file names the libraries Debian's does (BulletSoftBody ... LinearMath).
  if [ ! -f "$prefix/lib/pkgconfig/bullet.pc" ]; then
    printf 'prefix=%s\nName: bullet\nDescription: Bullet Physics\nVersion: %s\nLibs: -L${prefix}/lib -lBulletSoftBody -lBulletDynamics -lBulletCollision -lLinearMath\nCflags: -I${prefix}/include/bullet -I${prefix}/include\n' \
      "$prefix" "${v%%[+ ]*}" > "$prefix/lib/pkgconfig/bullet.pc"
  fi
  stamp_set bullet "$v"
fi

# --- header-only libraries and stb (Debian packages' headers) ---------------------------------
v="$(installed_version libstb-dev)/$(installed_version libglm-dev)/$(installed_version nlohmann-json3-dev)/$(installed_version libcli11-dev)/$(installed_version libfmt-dev)/$(installed_version libtweeny-dev) recipe 1"
if ! stamp_ok headers "$v"; then
  echo "sysroot: copying header-only libraries, building stb"
  for h in stb glm nlohmann CLI fmt tweeny; do
    rm -rf "$prefix/include/$h"
    cp -r "/usr/include/$h" "$prefix/include/$h"
  done
  cat > "$work/stb_impl.c" <<'C'
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
C
  emcc $web_flags -I"$prefix/include/stb" -c "$work/stb_impl.c" -o "$work/stb_impl.o"
  rm -f "$prefix/lib/libstb.a"
  emar rcs "$prefix/lib/libstb.a" "$work/stb_impl.o"
  printf 'prefix=%s\nName: stb\nDescription: stb single-file libraries\nVersion: 0.0\nLibs: -L${prefix}/lib -lstb\nCflags: -I${prefix}/include/stb -I${prefix}/include\n' \
    "$prefix" > "$prefix/lib/pkgconfig/stb.pc"
  # Package files for the header-only libraries (their Debian ones point into /usr).
  pkgfile() {  # name target definitions
    mkdir -p "$prefix/lib/cmake/$1"
    cat > "$prefix/lib/cmake/$1/$1Config.cmake" <<CM
if(NOT TARGET $2)
  add_library($2 INTERFACE IMPORTED)
  set_target_properties($2 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$prefix/include" INTERFACE_COMPILE_DEFINITIONS "$3")
endif()
set($1_FOUND TRUE)
CM
  }
  pkgfile glm glm::glm ""
  pkgfile nlohmann_json nlohmann_json::nlohmann_json ""
  pkgfile CLI11 CLI11::CLI11 ""
  pkgfile fmt fmt::fmt "FMT_HEADER_ONLY=1"
  stamp_set headers "$v"
fi

# --- Dear ImGui (Debian source package: the core only; drawing goes through our renderer) -----
v="$(source_version imgui) recipe 1"
if ! stamp_ok imgui "$v"; then
  d="$(debian_source imgui)"
  echo "sysroot: building imgui"
  rm -rf "$work/imgui" && mkdir -p "$work/imgui" "$prefix/include/imgui"
  objs=()
  for f in imgui imgui_draw imgui_tables imgui_widgets imgui_demo; do
    em++ $web_flags -std=c++17 -I"$d" -I"$prefix/include" -DIMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION \
      -DIMGUI_STB_RECT_PACK_FILENAME='<stb/stb_rect_pack.h>' -DIMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION \
      -DIMGUI_STB_TRUETYPE_FILENAME='<stb/stb_truetype.h>' -c "$d/$f.cpp" -o "$work/imgui/$f.o" &
    objs+=("$work/imgui/$f.o")
  done
  wait
  rm -f "$prefix/lib/libimgui.a"
  emar rcs "$prefix/lib/libimgui.a" "${objs[@]}"
  cp "$d"/imgui.h "$d"/imconfig.h "$d"/imgui_internal.h "$d"/imstb_textedit.h "$prefix/include/imgui/"
  printf 'prefix=%s\nName: imgui\nDescription: Dear ImGui\nVersion: %s\nRequires: stb\nLibs: -L${prefix}/lib -limgui\nCflags: -I${prefix}/include/imgui\n' \
    "$prefix" "${v%%[+ ]*}" > "$prefix/lib/pkgconfig/imgui.pc"
  stamp_set imgui "$v"
fi

# --- GoogleTest (sources shipped by libgtest-dev) ---------------------------------------------
v="$(installed_version googletest 2>/dev/null || installed_version libgtest-dev) recipe 2"
if ! stamp_ok gtest "$v"; then
  # Tests throw and expect exceptions to be caught (the project builds with -fexceptions).
  web_flags="$web_flags -fexceptions" cmake_build gtest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
  stamp_set gtest "$v"
fi
echo "sysroot: ready in $prefix"
