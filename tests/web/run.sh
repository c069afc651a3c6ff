#!/usr/bin/env bash
# The built page (build-web/) in headless Chromium against the native program.
# Usage: tests/web/run.sh PATH/TO/kaldren
# Skips, saying why, only where Chromium cannot be installed.
set -euo pipefail
native=$(realpath "${1:?usage: $0 PATH/TO/kaldren}")
cd "$(dirname "$0")"
# The page's fit and sampling rule against the native front ends' table: node alone.
node --test --test-reporter=dot picture_fit_test.mjs </dev/null
if ! ../../scripts/install-deps.sh browser || [[ ! -x ${KALDREN_CHROMIUM:-/usr/bin/chromium} ]]; then
  echo "SKIP: the web page's browser test needs Debian's chromium, which could not be installed"
  exit 0
fi
npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
# Bounded: a browser that never answers must not hold up the run.
timeout -k 10 600 node browser_test.mjs ../../build-web "$native" </dev/null
