// The CPU share of each kind of Chromium process (browser, renderer, GPU...)
// over a stretch of wall time, as the browser itself counts it.

// CPU seconds used so far by each kind of Chromium process.
async function cpuSecondsByType(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  const byType = {};
  for (const p of processInfo) byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
  return byType;
}

export async function cpuShare(browser, seconds) {
  const before = await cpuSecondsByType(browser);
  const start = performance.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const elapsed = (performance.now() - start) / 1000;
  const after = await cpuSecondsByType(browser);
  const share = {};
  for (const type of Object.keys(after)) {
    share[type] = (100 * (after[type] - (before[type] || 0))) / elapsed;
  }
  return share;
}

export function formatShare(share) {
  return Object.entries(share).map(([type, pct]) => `${type} ${pct.toFixed(1)} %`).join(', ');
}
