// The window's theme in the real window: choosing "System" after "Dark" hands the window back to
// the desktop, so the page's colour-scheme answer and its variant follow the desktop (light under
// Xvfb) again, without a restart.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Key } from "selenium-webdriver";
import { launch, waitFor, workspaceSettings } from "./harness.js";

let app;

before(async () => {
  app = await launch({ settings: workspaceSettings([]) });
});
after(async () => {
  await app?.close();
});

const pageLook = () =>
  app.driver.executeScript(
    `return { prefersDark: matchMedia("(prefers-color-scheme: dark)").matches,
              variant: document.documentElement.getAttribute("data-theme") ?? "dark" }`,
  );

async function chooseTheme(caption) {
  const { driver } = app;
  const button = await waitFor(
    async () => (await driver.findElements({ xpath: `//div[@role='group'][@aria-label='Theme']//button[normalize-space()='${caption}']` }))[0],
    `the theme button ${caption}`,
  );
  await button.click();
}

test('"System" after "Dark" follows the desktop again', async () => {
  const { driver } = app;
  const desktop = await pageLook();
  assert.deepEqual(desktop, { prefersDark: false, variant: "light" });
  await driver.actions().keyDown(Key.CONTROL).sendKeys(",").keyUp(Key.CONTROL).perform();
  await chooseTheme("Dark");
  await waitFor(async () => (await pageLook()).prefersDark, "the webview to report dark");
  await chooseTheme("System");
  await waitFor(async () => {
    const look = await pageLook();
    return !look.prefersDark && look.variant === "light";
  }, "the page to follow the light desktop");
});
