#!/usr/bin/env bash
# The web page: `scripts/web.sh build` leaves the static folder build-web/
# (index.html and what it loads, each with a gzip copy beside it);
# `scripts/web.sh [PORT]` builds it and serves it on localhost, compressed.
# The icons come from a native build: KALDREN_NATIVE_BUILD names one (its
# kaldren_icons target is built), else build-web-icons/ is made for them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web

# Debian's emscripten finds its JavaScript helpers (acorn) where Debian's node
# looks; another node needs to be told.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The package's prebuilt system libraries, or, where it has none, a cache of
# our own that is filled once.
if [[ ! -e /usr/share/emscripten/cache/sysroot_install.stamp ]]; then
  export EM_CACHE="$PWD/build-web-cache" EM_FROZEN_CACHE=
fi

# giflib for the page's recorder, built once from Debian's source package.
scripts/make-sysroot.sh wasm "$PWD/build-web-sysroot"

targets=(--target kaldren)
[[ "${KALDREN_WEB_TESTS:-0}" == 1 ]] && targets=()
emcmake cmake -S src/frontends/web -B build-web-obj -DCMAKE_BUILD_TYPE=Release \
  -DKALDREN_GIFLIB="$PWD/build-web-sysroot/usr" >/dev/null
cmake --build build-web-obj -j"$(nproc)" "${targets[@]}"

native=${KALDREN_NATIVE_BUILD:-build-web-icons}
if [[ ! -f $native/CMakeCache.txt ]]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DKALDREN_TESTS=OFF -DKALDREN_BENCH=OFF \
        -DKALDREN_WINDOW=OFF -DKALDREN_TERMINAL=OFF -DKALDREN_LTO=OFF >/dev/null
fi
cmake --build "$native" -j"$(nproc)" --target kaldren_icons

font=/usr/share/consolefonts/default8x9.psf.gz
page=src/frontends/web/page
rm -rf build-web
mkdir -p build-web/icons
cp "$page"/index.html "$page"/page.js "$page"/page.css "$page"/picture_fit.js "$page"/service-worker.js \
   "$page"/manifest.webmanifest build-web-obj/kaldren.js build-web-obj/kaldren.wasm build-web/
for size in 32 64 128; do
  cp "$native/icons/${size}x${size}/kaldren.png" "build-web/icons/${size}x${size}.png"
done
cp "$native/icons/snapshot.png" build-web/kaldren-screen.png
cp /usr/share/doc/console-data/copyright build-web/default8x9.psf.copyright
# kaldren.wasm holds giflib.
cp build-web-sysroot/usr/share/doc/giflib/copyright build-web/giflib.copyright

# What a browser loads as scripts, so that the page also opens from the file
# system: the console font with the program's size, and the program itself.
{
  echo "// The console font default8x9.psf of Debian's console-data (its copyright in"
  echo "// default8x9.psf.copyright), and the size of kaldren.wasm. Made by scripts/web.sh."
  printf 'self.kaldrenData = {wasmBytes: %d, font: "%s"};\n' \
         "$(stat -c %s build-web/kaldren.wasm)" "$(gzip -dc "$font" | base64 -w0)"
} >build-web/kaldren-data.js
{
  echo "// kaldren.wasm, for a page opened from the file system. Made by scripts/web.sh."
  printf 'self.kaldrenWasm = "%s";\n' "$(base64 -w0 build-web/kaldren.wasm)"
} >build-web/kaldren-wasm.js

# Gzip copies for servers that send them as they are (this one's, nginx's gzip_static).
for file in build-web/*.html build-web/*.js build-web/*.css build-web/*.wasm \
            build-web/*.webmanifest; do
  gzip -9 -n -k "$file"
done

[[ "${1:-}" == build ]] && exit 0
exec python3 scripts/web_server.py "${1:-8000}" build-web
