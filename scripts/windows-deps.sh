#!/usr/bin/env bash
# Cross-builds the libraries the Windows (x86-64) target links, from Debian 12's own source
# packages, into a prefix kept between runs outside the work tree:
#
#   ${SYNCSERVICE_WIN_DEPS:-$HOME/.cache/syncservice/win64-deps}
#
#   zlib, libjpeg-turbo, libpng, OpenSSL   what the server links on both platforms
#   pixman, FreeType, cairo                the proposal PDF (cairo's PDF surface, FreeType fonts)
#
# Static libraries only, so the executable needs no DLL of ours. Each library leaves a stamp
# (its Debian version and a hash of its recipe): a second run does nothing, a new Debian version
# or a changed recipe rebuilds that library. Sources come only from Debian's archive, through
# `apt-get source` (a deb-src entry for bookworm main is added when missing; the archive keyring
# signs it). Usage: scripts/windows-deps.sh [library...] (default: all, in order).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PREFIX="${SYNCSERVICE_WIN_DEPS:-$HOME/.cache/syncservice/win64-deps}"
# Downloads and build trees beside the prefix: re-runs reuse the downloads.
WORK="${PREFIX}-work"
HOST=x86_64-w64-mingw32
TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"
ALL=(zlib libjpeg_turbo libpng openssl pixman freetype cairo)

log() { printf '== windows-deps: %s\n' "$*" >&2; }

# ---------------------------------------------------------------------------------------------
# Machine set-up: compilers and tools, and Debian's source index.

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  # The posix thread model of MinGW-w64 (std::thread), nasm for libjpeg-turbo's SIMD code,
  # dpkg-dev for `dpkg-source`, Boost's headers (exposed to the Windows build on their own).
  local pkgs=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
              binutils-mingw-w64-x86-64 dpkg-dev cmake ninja-build make nasm pkg-config
              xz-utils perl libboost-dev) missing=() p
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

ensure_deb_src() {
  # apt-get source needs a deb-src entry; Debian's machines carry none by default.
  apt-cache showsrc --only-source cairo 2>/dev/null | grep -q '^Package: cairo' && return 0
  log "adding a deb-src entry for bookworm main"
  as_root tee /etc/apt/sources.list.d/syncservice-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  as_root apt-get update -qq
}

# ---------------------------------------------------------------------------------------------
# Helpers shared by the recipes.

# The Debian version apt would fetch for a source package (the .dsc's name, without epoch).
debian_version() {
  apt-get source --print-uris -qq "$1" 2>/dev/null |
    sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" | head -1
}

# Downloads a source package into $WORK/src and unpacks it, Debian's patches applied, into a
# fresh $WORK/build/<package>-<version>; prints that folder.
unpack_source() {
  local pkg=$1 ver=$2 dir="$WORK/build/$1-$2" dsc orig
  mkdir -p "$WORK/src" "$WORK/build"
  dsc="$WORK/src/${pkg}_${ver}.dsc"
  if ! (cd "$WORK/src" && apt-get source -qq --download-only "$pkg" >/dev/null 2>&1); then
    # The archive mirror may lack a format 1.0 package's Debian diff (pixman's .diff.gz, which
    # holds only packaging). Then the upstream tarball alone, checked against the .dsc's hash
    # (apt already checked the .dsc against the signed index), is built as it is.
    orig=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\.orig\.tar\.[a-z0-9]*\)$/\1  \2/p' "$dsc" 2>/dev/null | head -1)
    [ -n "$orig" ] || { log "cannot download the source of $pkg"; exit 1; }
    (cd "$WORK/src" && echo "$orig" | sha256sum --quiet -c -) ||
      { log "the source of $pkg does not match its .dsc"; exit 1; }
    log "$pkg: Debian's diff is not in the archive; building the upstream tarball"
    rm -rf "$dir" "$dir.tmp" && mkdir -p "$dir.tmp"
    tar -xf "$WORK/src/${orig#*  }" -C "$dir.tmp"
    mv "$dir.tmp"/* "$dir" && rmdir "$dir.tmp"
    echo "$dir"; return
  fi
  rm -rf "$dir"
  # --no-check: the uploader's signature needs debian-keyring; the files were already checked
  # by apt against the archive's signed index.
  dpkg-source -q --no-check -x "$dsc" "$dir" >/dev/null
  # dpkg-source leaves links to the upstream tarballs beside the tree; the downloads stay in src/.
  find "$WORK/build" -maxdepth 1 -name "${pkg}_*.orig*" -delete
  echo "$dir"
}

# Configure-script builds: the cross compilers, the prefix's headers, libraries and .pc files.
autotools_env() {
  export CC="$HOST-gcc-posix" CXX="$HOST-g++-posix" AR="$HOST-gcc-ar-posix" \
         RANLIB="$HOST-gcc-ranlib-posix" RC="$HOST-windres" WINDRES="$HOST-windres" \
         CFLAGS="-O2 -g0" CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" \
         PKG_CONFIG="pkg-config --static" PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" \
         PKG_CONFIG_PATH=""
}

# CMake builds go through the project's own toolchain file, pointed at this prefix.
cmake_build() {
  local src=$1; shift
  rm -rf "$src/_win"
  SYNCSERVICE_WIN_DEPS="$PREFIX" cmake -S "$src" -B "$src/_win" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR:PATH=lib -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" "$@" >/dev/null
  nice -n 10 cmake --build "$src/_win" -j 2 >/dev/null
  cmake --install "$src/_win" >/dev/null
}

# ---------------------------------------------------------------------------------------------
# Recipes: build_<name> <source folder>. Each installs into $PREFIX.

source_of_zlib=zlib
build_zlib() {
  # zlib's own configure knows MinGW from CHOST; --static builds libz.a only.
  cd "$1"
  autotools_env
  CHOST=$HOST ./configure --static --prefix="$PREFIX" >/dev/null
  nice -n 10 make -j2 libz.a >/dev/null
  make install >/dev/null
}

source_of_libjpeg_turbo=libjpeg-turbo
build_libjpeg_turbo() {
  # The libjpeg 6.2 interface, as Debian's libjpeg62-turbo on Linux; SIMD through nasm.
  cmake_build "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DREQUIRE_SIMD=ON
}

source_of_libpng=libpng1.6
build_libpng() {
  # The library only (no tests, no tools), against the prefix's zlib.
  cmake_build "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

source_of_openssl=openssl
build_openssl() {
  # libcrypto (hashes, ciphers) and libssl (TLS), static; no apps, tests or engines' DLLs.
  cd "$1"
  unset CC CXX AR RANLIB RC CFLAGS CPPFLAGS LDFLAGS
  ./Configure mingw64 no-shared no-tests no-module --cross-compile-prefix="$HOST-" \
    CC=gcc-posix CXX=g++-posix --prefix="$PREFIX" --libdir=lib >/dev/null
  nice -n 10 make -j2 build_libs >/dev/null
  make install_dev >/dev/null
}

source_of_pixman=pixman
build_pixman() {
  # cairo's rasteriser. The library and its .pc file only.
  cd "$1"
  autotools_env
  ./configure --host=$HOST --prefix="$PREFIX" --disable-shared --enable-static \
    --disable-gtk --disable-libpng --disable-openmp >/dev/null
  nice -n 10 make -j2 -C pixman >/dev/null
  make -C pixman install >/dev/null
  make install-pkgconfigDATA >/dev/null
}

source_of_freetype=freetype
build_freetype() {
  # Glyph outlines and metrics for cairo and for our text layout; zlib for compressed fonts,
  # nothing else (no HarfBuzz, Brotli, bzip2 or PNG glyphs).
  cmake_build "$1" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON
}

source_of_cairo=cairo
build_cairo() {
  # The image and PDF surfaces with the FreeType font backend; no fontconfig, GLib, X11 or
  # Win32 surfaces/fonts. Debian's patches touch configure.ac and Makefile.am only for its own
  # packaging: mark the shipped generated files current so make does not rerun autotools.
  cd "$1"
  touch aclocal.m4 && touch configure config.h.in && find . -name Makefile.in -exec touch {} +
  autotools_env
  ./configure --host=$HOST --prefix="$PREFIX" --disable-shared --enable-static \
    --enable-ft --disable-fc --enable-pdf --enable-png --disable-ps --disable-svg \
    --disable-script --disable-interpreter --disable-trace --disable-xlib --disable-xlib-xrender \
    --disable-xcb --disable-win32 --disable-win32-font --disable-gobject --disable-valgrind \
    --disable-gtk-doc >/dev/null
  nice -n 10 make -j2 -C src >/dev/null
  make -C src install >/dev/null
}

# ---------------------------------------------------------------------------------------------

build_one() {
  local name=$1 src_var="source_of_$1" pkg ver stamp want dir
  pkg=${!src_var}
  ver=$(debian_version "$pkg")
  [ -n "$ver" ] || { log "no source package $pkg in the archive"; exit 1; }
  # The stamp: Debian version + the recipe and the helpers it runs.
  local helpers=(unpack_source) h
  for h in autotools_env cmake_build; do
    declare -f "build_$name" | grep -qw "$h" && helpers+=("$h")
  done
  want="$ver $(declare -f "build_$name" "${helpers[@]}" | sha256sum | cut -c1-16)"
  stamp="$PREFIX/stamps/$name"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return 0
  fi
  log "$name ($pkg $ver)"
  local t0=$SECONDS
  dir=$(unpack_source "$pkg" "$ver")
  (build_"$name" "$dir")
  rm -rf "$dir"
  mkdir -p "$PREFIX/stamps"
  echo "$want" >"$stamp"
  log "$name done in $((SECONDS - t0)) s"
}

main() {
  install_packages
  ensure_deb_src
  mkdir -p "$PREFIX/stamps"
  # Boost is header-only for us: the toolchain file shows the build this folder, which holds
  # only a link to /usr/include/boost, never the rest of /usr/include.
  mkdir -p "$PREFIX/boost-include"
  ln -sfn /usr/include/boost "$PREFIX/boost-include/boost"
  local names=("$@") n
  [ ${#names[@]} -gt 0 ] || names=("${ALL[@]}")
  for n in "${names[@]}"; do build_one "$n"; done
  log "ready: $PREFIX"
}

main "$@"
