// A background tab, for the row that hides the page during the stream. Headless Chromium keeps every page
// visible whatever is done to it (another page in front, the window minimised, Page.setWebLifecycleState
// "frozen": document.visibilityState stays "visible" and timers run at full rate), so the page is hidden
// here as Chromium hides a background tab: visibilityState "hidden" with its visibilitychange event, the
// page's timers run only at whole-second wake-ups, animation frames held until it shows again. Dedicated
// workers and MessageChannel keep their pace, as they do in a background tab.
//
// A classic script run by addInitScript after the MIDI stand-in, which has kept the real timers for itself.

(() => {
    const native = {
        setTimeout: window.setTimeout.bind(window),
        clearTimeout: window.clearTimeout.bind(window),
        requestAnimationFrame: window.requestAnimationFrame.bind(window),
        cancelAnimationFrame: window.cancelAnimationFrame.bind(window),
    };
    let hidden = false;
    let lastId = 0;
    const timers = new Map(); // the page's id -> the native timer now armed for it
    const heldFrames = new Map(); // the page's frame id -> callback, while hidden

    const untilNextSecond = () => 1000 - (performance.now() % 1000);

    /** A timer that, whenever it falls due in a hidden page, waits for the next whole-second wake-up. */
    function arm(id, delay, fire) {
        timers.set(id, native.setTimeout(() => {
            if (hidden)
                timers.set(id, native.setTimeout(fire, untilNextSecond()));
            else
                fire();
        }, delay));
    }

    window.setTimeout = (callback, delay = 0, ...args) => {
        const id = ++lastId;
        arm(id, delay, () => {
            timers.delete(id);
            if (typeof callback === "function")
                callback(...args);
        });
        return id;
    };
    window.setInterval = (callback, delay = 0, ...args) => {
        const id = ++lastId;
        const again = () => arm(id, Math.max(delay, 1), () => {
            again();
            if (typeof callback === "function")
                callback(...args);
        });
        again();
        return id;
    };
    window.clearTimeout = window.clearInterval = (id) => {
        native.clearTimeout(timers.get(id));
        timers.delete(id);
    };

    window.requestAnimationFrame = (callback) => {
        const id = ++lastId;
        if (hidden)
            heldFrames.set(id, callback);
        else
            timers.set(id, native.requestAnimationFrame((time) => { timers.delete(id); callback(time); }));
        return id;
    };
    window.cancelAnimationFrame = (id) => {
        heldFrames.delete(id);
        native.cancelAnimationFrame(timers.get(id));
        timers.delete(id);
    };

    function setVisibility(toHidden) {
        if (hidden === toHidden)
            return;
        hidden = toHidden;
        Object.defineProperty(document, "visibilityState", { value: hidden ? "hidden" : "visible", configurable: true });
        Object.defineProperty(document, "hidden", { value: hidden, configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
        if (!hidden) {
            for (const [id, callback] of heldFrames)
                timers.set(id, native.requestAnimationFrame((time) => { timers.delete(id); callback(time); }));
            heldFrames.clear();
        }
    }

    window.__backgroundTab = {
        hide: () => setVisibility(true),
        show: () => setVisibility(false),
        isHidden: () => hidden,
    };
})();
