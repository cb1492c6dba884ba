// The page's picture through WebGL: the game's picture lives in a texture
// (only its changed rows are sent, once a picture) and a fragment shader
// scales it onto a canvas of the page's own pixels by area, as the window's
// scaler does (src/platform/sdl/sharp_scaler.cpp): each screen pixel inside
// one source pixel takes its colour, one that straddles an edge blends the
// two by how much of it each covers, with the same whole-number weights out
// of 256, so the page shows the window's pixels exactly.
var bktSharpView = (function () {
  'use strict';
  var vertexSource =
    'attribute vec2 corner;\n' +
    'void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n';
  // Whole numbers are exact in highp floats up to 2^24; the quotients are
  // put right by one where a division rounded across a whole number.
  var fragmentSource = [
    '#ifdef GL_FRAGMENT_PRECISION_HIGH',
    'precision highp float;',
    '#else',
    'precision mediump float;',
    '#endif',
    'uniform sampler2D picture;',
    'uniform vec2 source;',  // the picture's size
    'uniform vec2 target;',  // the canvas's size
    'float wholeQuotient(float a, float b) {',
    '  float q = floor(a / b);',
    '  if (q * b > a) q -= 1.0;',
    '  else if ((q + 1.0) * b <= a) q += 1.0;',
    '  return q;',
    '}',
    // Output pixel o of t over s source pixels: the first source pixel it
    // covers, the second, and the first one's weight out of 256.
    'vec3 tap(float o, float s, float t) {',
    '  float start = o * s;',
    '  float first = min(wholeQuotient(start, t), s - 1.0);',
    '  float last = min(wholeQuotient(start + s - 1.0, t), s - 1.0);',
    '  if (last == first) return vec3(first, first, 256.0);',
    '  float firstShare = (first + 1.0) * t - start;',
    '  return vec3(first, min(first + 1.0, last),',
    '              wholeQuotient(firstShare * 256.0 + floor(s / 2.0), s));',
    '}',
    'vec3 colourAt(float x, float y) {',
    '  return floor(texture2D(picture, (vec2(x, y) + 0.5) / source).rgb * 255.0 + 0.5);',
    '}',
    'vec3 mixed(vec3 first, vec3 second, float weight) {',
    '  return floor((first * weight + second * (256.0 - weight)) / 256.0);',
    '}',
    'void main() {',
    '  vec3 across = tap(floor(gl_FragCoord.x), source.x, target.x);',
    '  vec3 down = tap(target.y - 1.0 - floor(gl_FragCoord.y), source.y, target.y);',
    '  vec3 upper = mixed(colourAt(across.x, down.x), colourAt(across.y, down.x), across.z);',
    '  vec3 lower = mixed(colourAt(across.x, down.y), colourAt(across.y, down.y), across.z);',
    '  gl_FragColor = vec4(mixed(upper, lower, down.z) / 255.0, 1.0);',
    '}',
  ].join('\n');

  function compile(gl, type, text) {
    var shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) return null;
    return shader;
  }

  // Whether the browser draws WebGL with a software rasteriser, as far as it
  // says (Chromium names SwiftShader; Mesa's are llvmpipe, softpipe, swrast).
  function drawnInSoftware(gl) {
    var info = gl.getExtension('WEBGL_debug_renderer_info');
    var name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    return /swiftshader|llvmpipe|softpipe|swrast/i.test(name);
  }

  // The view drawn on `view`, or null where the browser gives no WebGL (the
  // page then scales with 2D canvases), or only WebGL drawn in software
  // unless `software` is asked for: a software rasteriser runs this shader
  // on the processor for every page pixel of every picture, two to three
  // cores' worth at 1280x960, where the page's script scales the changed
  // rows for a tenth of one.
  function create(view, software) {
    var gl = view.getContext('webgl', { alpha: false, antialias: false, depth: false,
                                        stencil: false, premultipliedAlpha: false,
                                        preserveDrawingBuffer: false, desynchronized: true,
                                        failIfMajorPerformanceCaveat: !software });
    if (!gl || (!software && drawnInSoftware(gl))) return null;
    var vertex = compile(gl, gl.VERTEX_SHADER, vertexSource);
    var fragment = compile(gl, gl.FRAGMENT_SHADER, fragmentSource);
    if (!vertex || !fragment) return null;
    var program = gl.createProgram();
    gl.attachShader(program, vertex);
    gl.attachShader(program, fragment);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    // One triangle that covers the whole canvas.
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    var corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    var sourceSize = gl.getUniformLocation(program, 'source');
    var targetSize = gl.getUniformLocation(program, 'target');
    var pictureWidth = 0;
    var pictureHeight = 0;
    var readBack = null;  // a framebuffer on the texture, made when the test first asks

    function draw() {
      if (!pictureWidth) return;
      gl.viewport(0, 0, view.width, view.height);
      gl.uniform2f(targetSize, view.width, view.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    return {
      // The canvas at `width` x `height` screen pixels, drawn again.
      resize: function (width, height) {
        if (view.width === width && view.height === height) return;
        view.width = width;
        view.height = height;
        draw();
      },
      // `rgba` holds the whole picture, row by row; rows firstRow to
      // firstRow + rowCount changed (all of them when the size is new).
      present: function (rgba, width, height, firstRow, rowCount) {
        if (width !== pictureWidth || height !== pictureHeight) {
          pictureWidth = width;
          pictureHeight = height;
          gl.uniform2f(sourceSize, width, height);
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA,
                        gl.UNSIGNED_BYTE, null);
          firstRow = 0;
          rowCount = height;
        }
        var rowBytes = width * 4;
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, firstRow, width, rowCount, gl.RGBA,
                         gl.UNSIGNED_BYTE,
                         new Uint8Array(rgba.buffer, rgba.byteOffset + firstRow * rowBytes,
                                        rowCount * rowBytes));
        draw();
      },
      // The picture as the texture holds it, row by row, 4 bytes a pixel.
      picture: function () {
        if (!readBack) {
          readBack = gl.createFramebuffer();
          gl.bindFramebuffer(gl.FRAMEBUFFER, readBack);
          gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        } else {
          gl.bindFramebuffer(gl.FRAMEBUFFER, readBack);
        }
        var bytes = new Uint8Array(pictureWidth * pictureHeight * 4);
        gl.readPixels(0, 0, pictureWidth, pictureHeight, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        return bytes;
      },
    };
  }

  return { create: create };
})();
