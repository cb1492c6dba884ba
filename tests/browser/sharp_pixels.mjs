// How the browser test judges the page's scaled picture: decoding PNGs in the
// page, the window test's check of sharp pixels on both axes, and the
// difference from the window's own scaling of the same screen.

// The pixels of a PNG, decoded by the page: { width, height, data } with data
// 4 bytes a pixel (red, green, blue, alpha).
export async function decodePicture(page, pngBase64) {
  const decoded = await page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const scratch = document.createElement('canvas');
    scratch.width = image.width;
    scratch.height = image.height;
    const context = scratch.getContext('2d');
    context.drawImage(image, 0, 0);
    const bytes = context.getImageData(0, 0, image.width, image.height).data;
    let text = '';
    const chunk = 0x8000;
    for (let i = 0; i < bytes.length; i += chunk) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
    }
    return { width: image.width, height: image.height, data: btoa(text) };
  }, pngBase64);
  return { width: decoded.width, height: decoded.height,
           data: Buffer.from(decoded.data, 'base64') };
}

function colourAt(picture, x, y) {
  const at = 4 * (y * picture.width + x);
  return [picture.data[at], picture.data[at + 1], picture.data[at + 2]];
}

function sameColour(a, b) {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

// The share of colour c in p when p is a mix of c and n; -1 when it is not.
function shareOf(p, c, n) {
  let share = null;
  for (let k = 0; k < 3; k++) {
    if (c[k] === n[k]) {
      if (Math.abs(p[k] - c[k]) > 1) return -1;
      continue;
    }
    const a = (p[k] - n[k]) / (c[k] - n[k]);
    if (a < -0.02 || a > 1.02) return -1;
    if (share !== null && Math.abs(a - share) > 0.04) return -1;
    share = a;
  }
  return share === null ? -1 : share;
}

// The window test's check of sharp pixels, on both axes: for every source
// pixel whose neighbours on both sides along an axis have other colours, the
// screen pixels it reaches along that axis show its colour, or at the two ends
// a mix with the neighbour there, and their shares add up to the scale (within
// `tolerance`). Looked at on the screen lines that lie wholly within one source
// line of the other axis. Nearest-pixel scaling gives whole blocks of uneven
// size: shares off by up to one pixel.
export function sharpScalingFaults(source, screen, tolerance) {
  const result = { isolated: 0, wrong: 0, uneven: 0, worstShareError: 0 };
  const axes = [
    { along: screen.width / source.width, across: screen.height / source.height,
      count: source.width, lines: screen.height,
      src: (a, b) => colourAt(source, a, b), scr: (a, b) => colourAt(screen, a, b) },
    { along: screen.height / source.height, across: screen.width / source.width,
      count: source.height, lines: screen.width,
      src: (a, b) => colourAt(source, b, a), scr: (a, b) => colourAt(screen, b, a) },
  ];
  for (const axis of axes) {
    for (let line = 0; line < axis.lines; line++) {
      const sourceLine = Math.floor(line / axis.across);
      if (Math.floor((line + 1) / axis.across - 1e-9) !== sourceLine) continue;
      for (let s = 1; s < axis.count - 1; s++) {
        const c = axis.src(s, sourceLine);
        const before = axis.src(s - 1, sourceLine);
        const after = axis.src(s + 1, sourceLine);
        if (sameColour(c, before) || sameColour(c, after)) continue;
        result.isolated++;
        const first = Math.floor(s * axis.along + 1e-9);
        const last = Math.ceil((s + 1) * axis.along - 1e-9) - 1;
        let covered = 0;
        for (let p = first; p <= last; p++) {
          const colour = axis.scr(p, line);
          if (sameColour(colour, c)) {
            covered += 1;
            continue;
          }
          const neighbour = p === first ? before : p === last ? after : null;
          const share = neighbour ? shareOf(colour, c, neighbour) : -1;
          if (share < 0) {
            result.wrong++;
            continue;
          }
          covered += share;
        }
        const error = Math.abs(covered - axis.along);
        result.worstShareError = Math.max(result.worstShareError, error);
        if (error > tolerance) result.uneven++;
      }
    }
  }
  return result;
}

// How far one picture is from another of the same size: the largest
// difference of a colour channel, and how many pixels differ by more than
// `tolerance` in some channel.
export function pictureDifference(a, b, tolerance) {
  if (a.width !== b.width || a.height !== b.height) {
    throw new Error(`pictures of ${a.width}x${a.height} and ${b.width}x${b.height}`);
  }
  let worst = 0;
  let beyond = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    let pixelWorst = 0;
    for (let k = 0; k < 3; k++) {
      pixelWorst = Math.max(pixelWorst, Math.abs(a.data[i + k] - b.data[i + k]));
    }
    worst = Math.max(worst, pixelWorst);
    if (pixelWorst > tolerance) beyond++;
  }
  return { worst, beyond };
}
