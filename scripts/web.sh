#!/usr/bin/env bash
# The web page: `scripts/web.sh build` leaves the static folder build-web/
# (index.html and what it loads); `scripts/web.sh [PORT]` builds it and
# serves it on localhost.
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

font=/usr/share/consolefonts/default8x9.psf.gz
rm -rf build-web
mkdir build-web
cp src/frontends/web/page/index.html src/frontends/web/page/page.js src/frontends/web/page/picture_fit.js \
   src/frontends/web/page/page.css build-web-obj/kaldren.js build-web-obj/kaldren.wasm build-web/
cp "$font" build-web/
cp /usr/share/doc/console-data/copyright build-web/default8x9.psf.gz.copyright
# kaldren.wasm holds giflib.
cp build-web-sysroot/usr/share/doc/giflib/copyright build-web/giflib.copyright

[[ "${1:-}" == build ]] && exit 0
port=${1:-8000}
echo "Kaldren is at http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
