// The page's picture where the browser gives no WebGL: the same scaling as
// the shader of page_sharp_view.js and the window's scaler
// (src/platform/sdl/sharp_scaler.cpp), done here and drawn into a 2D canvas
// of the page's own pixels. Each screen pixel inside one source pixel takes
// its colour; one that straddles an edge blends the two by how much of it
// each covers, with the same whole-number weights out of 256: across first,
// then down, so the picture is the window's, pixel for pixel.
var bktSharpView2d = (function () {
  'use strict';
  // For each of `output` pixels over `source` ones: the first source pixel it
  // covers, the second (the first again when it covers one), and the first
  // one's weight out of 256.
  function areaTaps(source, output) {
    var taps = { first: new Int32Array(output), second: new Int32Array(output),
                 weight: new Int32Array(output) };
    for (var o = 0; o < output; o++) {
      // In units of 1/output of a source pixel: output pixel o covers
      // [o * source, (o + 1) * source), source pixel i [i * output, (i + 1) * output).
      var start = o * source;
      var first = Math.min(Math.floor(start / output), source - 1);
      var last = Math.min(Math.floor((start + source - 1) / output), source - 1);
      taps.first[o] = first;
      taps.second[o] = Math.min(first + 1, last);
      var firstShare = (first + 1) * output - start;
      taps.weight[o] = last === first
        ? 256 : Math.floor((firstShare * 256 + Math.floor(source / 2)) / source);
    }
    return taps;
  }

  // Two pixels (4 bytes each, packed) mixed with `w` of 256 of the first:
  // floor((a * w + b * (256 - w)) / 256) in each byte. Two bytes of the four
  // at a time, 16 bits apart, so that none carries into the next.
  function mix(a, b, w) {
    var rest = 256 - w;
    var low = ((a & 0xff00ff) * w + (b & 0xff00ff) * rest) >>> 8;
    var high = ((a >>> 8) & 0xff00ff) * w + ((b >>> 8) & 0xff00ff) * rest;
    return (low & 0xff00ff) | (high & 0xff00ff00);
  }

  // The view drawn on `view`, or null where it gives no 2D canvas either.
  function create(view) {
    var context = view.getContext('2d', { alpha: false, desynchronized: true });
    if (!context) return null;
    var pictureWidth = 0;
    var pictureHeight = 0;
    var picture = new Uint32Array(0);  // the game's picture, a pixel a word
    var columns = null;
    var rows = null;
    // Each source row scaled across to the view's width; the view's pixels.
    var across = new Uint32Array(0);
    var shown = null;
    var shownPixels = null;

    // Source rows [firstRow, endRow) scaled across.
    function scaleAcross(firstRow, endRow) {
      var width = view.width;
      var first = columns.first;
      var second = columns.second;
      var weight = columns.weight;
      for (var y = firstRow; y < endRow; y++) {
        var from = y * pictureWidth;
        var to = y * width;
        for (var x = 0; x < width; x++) {
          var w = weight[x];
          across[to + x] = w === 256 ? picture[from + first[x]]
                                     : mix(picture[from + first[x]], picture[from + second[x]], w);
        }
      }
    }
    // View rows [firstRow, endRow) from the rows scaled across, and drawn.
    function scaleDown(firstRow, endRow) {
      var width = view.width;
      for (var y = firstRow; y < endRow; y++) {
        var a = rows.first[y] * width;
        var w = rows.weight[y];
        var to = y * width;
        if (w === 256) {
          shownPixels.set(across.subarray(a, a + width), to);
          continue;
        }
        var b = rows.second[y] * width;
        for (var x = 0; x < width; x++) shownPixels[to + x] = mix(across[a + x], across[b + x], w);
      }
      if (endRow > firstRow) {
        context.putImageData(shown, 0, 0, 0, firstRow, width, endRow - firstRow);
      }
    }
    // Everything again, for a new size of the picture or of the view.
    function redraw() {
      if (!pictureWidth || !view.width || !view.height) return;
      columns = areaTaps(pictureWidth, view.width);
      rows = areaTaps(pictureHeight, view.height);
      across = new Uint32Array(pictureHeight * view.width);
      shown = context.createImageData(view.width, view.height);
      shownPixels = new Uint32Array(shown.data.buffer);
      scaleAcross(0, pictureHeight);
      scaleDown(0, view.height);
    }
    // Rows [firstRow, endRow) of `rgba` (4 bytes a pixel) into the picture.
    function take(rgba, firstRow, endRow) {
      var bytes = pictureWidth * pictureHeight * 4;
      // A word view needs whole words: a picture elsewhere is copied first.
      var whole = rgba.byteOffset % 4 === 0 ? rgba : new Uint8Array(rgba.subarray(0, bytes));
      var words = new Uint32Array(whole.buffer, whole.byteOffset, bytes / 4);
      picture.set(words.subarray(firstRow * pictureWidth, endRow * pictureWidth),
                  firstRow * pictureWidth);
    }

    return {
      // The canvas at `width` x `height` screen pixels, drawn again.
      resize: function (width, height) {
        if (view.width === width && view.height === height) return;
        view.width = width;
        view.height = height;
        redraw();
      },
      // `rgba` holds the whole picture, row by row; rows firstRow to
      // firstRow + rowCount changed (all of them when the size is new).
      present: function (rgba, width, height, firstRow, rowCount) {
        if (width !== pictureWidth || height !== pictureHeight) {
          pictureWidth = width;
          pictureHeight = height;
          picture = new Uint32Array(width * height);
          take(rgba, 0, height);
          redraw();
          return;
        }
        var endRow = firstRow + rowCount;
        take(rgba, firstRow, endRow);
        if (!shown) return;
        scaleAcross(firstRow, endRow);
        // The view's rows whose taps reach the changed rows: they run in order.
        var top = 0;
        while (top < view.height && rows.second[top] < firstRow) top++;
        var bottom = top;
        while (bottom < view.height && rows.first[bottom] < endRow) bottom++;
        scaleDown(top, bottom);
      },
      // The picture as the page holds it, row by row, 4 bytes a pixel.
      picture: function () { return new Uint8Array(picture.slice().buffer); },
    };
  }

  return { create: create, areaTaps: areaTaps };
})();
