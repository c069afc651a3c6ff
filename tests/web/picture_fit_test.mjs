// The page's fit and sampling rule against the table the C++ front ends are
// held to. Needs node alone: run by the web build's ctest, the native ctest
// and run.sh.
// Usage: node picture_fit_test.mjs [TABLE [PICTURE_FIT_JS]]
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {dirname, join, resolve} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const [table = join(root, 'tests/frontends/picture_fit_table.txt'),
       script = join(root, 'src/frontends/web/page/picture_fit.js')] = process.argv.slice(2);
const {fit, shownPixel} = createRequire(import.meta.url)(resolve(script));

const rows = readFileSync(table, 'utf8').split('\n')
    .map((line, i) => ({line: i + 1, words: line.replace(/#.*/, '').trim().split(/\s+/)}))
    .filter((row) => row.words[0] !== '');

test('the table has cases of both kinds', () => {
  assert.ok(rows.some((r) => r.words[0] === 'fit') && rows.some((r) => r.words[0] === 'shown'));
});

for (const {line, words} of rows) {
  const [kind, ...rest] = words;
  const equals = rest.indexOf('=');
  const given = rest.slice(0, equals);
  const wanted = rest.slice(equals + 1);
  test(`line ${line}: ${words.join(' ')}`, () => {
    if (kind === 'fit') {
      const [width, height, scale, pictureWidth, pixelWidth, pixelHeight] = given;
      const got = fit(Number(width), Number(height), scale, Number(pictureWidth),
                      {width: Number(pixelWidth), height: Number(pixelHeight)});
      assert.deepEqual([got.x, got.y, got.width, got.height], wanted.map(Number));
    } else if (kind === 'shown') {
      const [areaSize, pictureSize] = given.map(Number);
      for (const pair of wanted) {
        const [offset, pixel] = pair.split(':').map(Number);
        assert.equal(shownPixel(offset, areaSize, pictureSize), pixel, `offset ${offset}`);
      }
    } else {
      assert.fail(`unknown kind of case ${kind}`);
    }
  });
}
