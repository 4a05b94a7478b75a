// The page's start: load the update procedure, fill the page with the window's texts, wire the buttons.
// window.orlixUpdater.ready tells whoever waits (the browser tests) that the page can be used.

import { loadCore } from "./core.js";
import { createClock } from "./clock.js";
import { createView } from "./view.js";
import { createUpdateGuard } from "./update-guard.js";
import { createApp } from "./app.js";
import { moduleFailed } from "./problems.js";

async function start() {
    const core = await loadCore();
    const texts = core.texts();
    const firmware = core.firmware();
    const view = createView(texts);
    const app = createApp({ core, clock: createClock(), view, texts, firmware, guard: createUpdateGuard() });
    await app.showInterruptedUpdate();
}

const ready = start();
window.orlixUpdater = { ready };

ready.then(
    () => {
        // Offline use and installing: only where the browser allows a worker at all, and once the page works,
        // so that caching the site never slows down its first start.
        if (window.isSecureContext && "serviceWorker" in navigator) {
            navigator.serviceWorker.register("sw.js").catch((error) => {
                console.warn("orlix updater: no offline copy:", error);
            });
        }
    },
    (error) => {
        console.error("orlix updater: the page could not start:", error);
        const alert = document.getElementById("problem");
        alert.replaceChildren(...moduleFailed(error?.message ?? String(error)).map((text) => {
            const paragraph = document.createElement("p");
            paragraph.textContent = text;
            return paragraph;
        }));
    });
