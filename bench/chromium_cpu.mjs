// The CPU share of each kind of Chromium process (browser, renderer, GPU...)
// over a stretch of wall time, as the browser itself counts it.

import fs from 'node:fs';

// Chromium's own pages (the headless browser's WebUI) run in renderers of
// their own, which are not the game's page: they are counted apart.
function kindOf(processEntry) {
  if (processEntry.type !== 'renderer') return processEntry.type;
  try {
    const commandLine = fs.readFileSync(`/proc/${processEntry.id}/cmdline`, 'utf8');
    if (commandLine.includes('--top-chrome-webui')) return 'WebUI renderer';
    if (commandLine.includes('--extension-process')) return 'extension renderer';
  } catch {
    // gone, or not Linux: counted as the page's
  }
  return 'renderer';
}

// CPU seconds used so far by each kind of Chromium process.
async function cpuSecondsByType(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  const byType = {};
  for (const p of processInfo) byType[kindOf(p)] = (byType[kindOf(p)] || 0) + p.cpuTime;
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
