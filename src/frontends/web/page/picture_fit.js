// Where the picture stands on the page and which of its pixels each device
// pixel shows: the rule of frontends/picture_fit.h, as page.js uses it;
// tests/frontends/picture_fit_table.txt holds both to it.
'use strict';

const kaldrenPictureFit = (() => {
  const mostInt = 2147483647;
  const mostShape = 65535;
  const clamp = (v, low, high) => Math.min(Math.max(v, low), high);
  // n / d to the nearest, halves up; n >= 0, d > 0, both whole.
  const nearest = (n, d) => Math.floor((2 * n + d) / (2 * d));

  function centred(width, height, w, h) {
    w = clamp(w, 1, width);
    h = clamp(h, 1, height);
    return {x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h};
  }

  // scale: 'fill' or 'integer'; pixel: a device pixel's {width, height}.
  function fit(width, height, scale = 'fill', pictureWidth = 320, pixel = {width: 1, height: 1}) {
    width = clamp(Math.floor(width), 0, mostInt);
    height = clamp(Math.floor(height), 0, mostInt);
    if (!(width > 0 && height > 0)) return {x: 0, y: 0, width: 0, height: 0};
    const across = 3 * clamp(pixel.width, 1, mostShape);
    const down = 4 * clamp(pixel.height, 1, mostShape);
    if (scale === 'integer') {
      const columns = clamp(pictureWidth, 1, mostShape);
      const multiple = Math.min(Math.floor(width / columns),
                                Math.floor((down * (2 * height + 1) - 1) / (2 * columns * across)));
      if (multiple >= 1) {
        const multipleWidth = multiple * columns;
        return centred(width, height, multipleWidth, nearest(multipleWidth * across, down));
      }
    }
    if (width * across <= height * down) {
      return centred(width, height, width, nearest(width * across, down));
    }
    return centred(width, height, nearest(height * down, across), height);
  }

  // The picture pixel under the centre of device pixel offset, or -1 outside the area.
  function shownPixel(offset, areaSize, pictureSize) {
    if (offset < 0 || offset >= areaSize) return -1;
    return Math.floor(((2 * offset + 1) * pictureSize) / (2 * areaSize));
  }

  return {fit, shownPixel};
})();

if (typeof module !== 'undefined') module.exports = kaldrenPictureFit;
