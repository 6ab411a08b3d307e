// The browsers the page is tested in, Debian's own, started headless with a profile of
// their own and driven through one small set of calls that both drivers give: chromium by
// playwright-core (over its DevTools protocol), firefox-esr by puppeteer-core (over
// WebDriver BiDi, which playwright-core cannot speak to a stock Firefox). Neither driver
// downloads a browser. QUORLEN_CHROMIUM and QUORLEN_FIREFOX name other executables.
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

const asRoot = process.getuid && process.getuid() === 0;

// The calls the tests make, on a playwright page as they are.
function playwrightPage(page) {
  return page;
}

// The same calls on a puppeteer page.
function puppeteerPage(page) {
  const evalOn = (selector, fn, arg) => page.$eval(selector, fn, arg);
  return {
    goto: (url) => page.goto(url),
    waitForSelector: (selector, { timeout = 30000 } = {}) => page.waitForSelector(selector, { timeout }),
    // Polled by time: a page in a headless Firefox may draw no frames to poll on.
    waitForFunction: (fn, arg, { timeout = 30000 } = {}) =>
      page.waitForFunction(fn, { timeout, polling: 50 }, arg),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    // As playwright's fill: the field's text replaced as typed, with its input events.
    fill: async (selector, value) => {
      await evalOn(selector, (element) => {
        element.focus();
        element.select();
      });
      if (value === '') await page.keyboard.press('Backspace');
      else await page.keyboard.type(value);
    },
    setInputFiles: async (selector, file) => (await page.$(selector)).uploadFile(file),
    getAttribute: (selector, name) => evalOn(selector, (element, n) => element.getAttribute(n), name),
    textContent: (selector) => evalOn(selector, (element) => element.textContent),
    inputValue: (selector) => evalOn(selector, (element) => element.value),
    isDisabled: (selector) => evalOn(selector, (element) => element.disabled),
    click: (selector) => page.click(selector),
    focus: (selector) => page.focus(selector),
    selectOption: (selector, value) => page.select(selector, value),
    locator: (selector) => ({ boundingBox: async () => (await page.$(selector)).boundingBox() }),
    mouse: page.mouse,
    keyboard: page.keyboard,
    setViewportSize: ({ width, height }) => page.setViewport({ width, height }),
    screenshot: (options) => page.screenshot(options),
  };
}

// Starts the browser `name` ('chromium' or 'firefox'): { name, page, onRequest, close }.
// `onRequest(url)` hears every address any of its pages asks for.
export async function startBrowser(name, { profile, viewport, onRequest }) {
  if (name === 'firefox') {
    const browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.QUORLEN_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: profile,
      // The tests' own waits (up to 300 s for a large export) decide, not the driver's.
      protocolTimeout: 400000,
      defaultViewport: viewport,
      // Sound may start without a click, and nothing is fetched in the background.
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'app.update.enabled': false,
                           'browser.safebrowsing.malware.enabled': false,
                           'browser.safebrowsing.phishing.enabled': false,
                           'network.captive-portal-service.enabled': false },
    });
    const page = (await browser.pages())[0] || await browser.newPage();
    page.on('request', (request) => onRequest(request.url()));
    return { name, page: puppeteerPage(page), close: () => browser.close() };
  }
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
  // Chromium's sandbox refuses to start as root; as any other user it stays on.
  if (asRoot) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUORLEN_CHROMIUM || '/usr/bin/chromium', headless: true, args, viewport,
  });
  context.on('request', (request) => onRequest(request.url()));
  const page = context.pages()[0] || await context.newPage();
  return { name, page: playwrightPage(page), close: () => context.close() };
}
