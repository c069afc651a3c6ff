#!/usr/bin/env bash
# The built page (build-web/) in headless Chromium and Firefox against the
# native program, and the page's own server.
# Usage: tests/web/run.sh PATH/TO/kaldren
# A browser that cannot be installed is skipped, saying so.
set -euo pipefail
native=$(realpath "${1:?usage: $0 PATH/TO/kaldren}")
cd "$(dirname "$0")"
# The page's fit and sampling rule against the native front ends' table: node alone.
timeout -k 10 60 node --test --test-reporter=dot picture_fit_test.mjs </dev/null
../../scripts/install-deps.sh browser || echo "the browsers could not all be installed" >&2
npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
# Bounded: a browser that never answers must not hold up the run.
timeout -k 10 60 node web_server_test.mjs ../../build-web </dev/null
declare -A paths=([chromium]=${KALDREN_CHROMIUM:-/usr/bin/chromium}
                  [firefox]=${KALDREN_FIREFOX:-/usr/bin/firefox-esr})
for browser in chromium firefox; do
  if [[ ! -x ${paths[$browser]} ]]; then
    echo "SKIP: the web page's tests in $browser: ${paths[$browser]} is not installed"
    continue
  fi
  for file in browser_test.mjs page_test.mjs; do
    echo "== $file in $browser"
    timeout -k 10 600 node "$file" ../../build-web "$native" "$browser" </dev/null
  done
done
