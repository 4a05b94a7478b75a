// What keeps an update from being cut short unnoticed: the screen stays awake, leaving the page asks first,
// and a mark in local storage outlives the page, so that a page closed or reloaded in the middle of an
// update says so when it is opened again (the pedal then holds half a firmware).
//
// A lock (Web Locks) is held for as long as an update runs. The browser lets go of it with the page, so a
// mark without its lock is an update that was cut short; a mark with it is an update running in another
// tab, which this page must leave alone.

const storageKey = "orlix-updater-in-progress";
const lockName = "orlix-updater-update";

function store(action) {
    try {
        return action(window.localStorage);
    } catch {
        // Storage switched off: the update runs all the same, only the mark is lost.
        return null;
    }
}

/** Whether a page of this site, this one or another, holds the update's lock. */
async function lockHeld() {
    if (!navigator.locks?.query) return false;
    try {
        const { held } = await navigator.locks.query();
        return held.some((lock) => lock.name === lockName);
    } catch {
        return false;
    }
}

export function createUpdateGuard() {
    let active = false;
    let wakeLock = null;
    let releaseLock = null;
    /** This page holds the lock (granted, not yet let go). */
    let holding = false;

    async function keepAwake() {
        if (!active || wakeLock || !navigator.wakeLock || document.visibilityState !== "visible") return;
        try {
            const lock = await navigator.wakeLock.request("screen");
            if (!active) {
                lock.release();
                return;
            }
            wakeLock = lock;
            lock.addEventListener("release", () => { if (wakeLock === lock) wakeLock = null; });
        } catch {
            // Refused (a battery saver, a policy): the update does not depend on it.
        }
    }

    function askBeforeLeaving(event) {
        event.preventDefault();
        event.returnValue = "";
    }

    // The browser lets go of the screen lock whenever the page is hidden; it is asked for again on return.
    document.addEventListener("visibilitychange", keepAwake);

    return {
        begin() {
            active = true;
            store((storage) => storage.setItem(storageKey, String(Date.now())));
            window.addEventListener("beforeunload", askBeforeLeaving);
            if (navigator.locks?.request && !holding) {
                navigator.locks.request(lockName, () => {
                    // Granted after an update that ended at once: nothing to hold.
                    if (!active) return undefined;
                    holding = true;
                    return new Promise((resolve) => {
                        releaseLock = () => {
                            holding = false;
                            resolve();
                        };
                    });
                }).catch(() => {});
            }
            keepAwake();
        },

        /** The update has its verdict. keepMark: it was cut short by the page going away, which the page
            reports when it is opened again. */
        end({ keepMark = false } = {}) {
            active = false;
            if (!keepMark) store((storage) => storage.removeItem(storageKey));
            window.removeEventListener("beforeunload", askBeforeLeaving);
            if (releaseLock) releaseLock();
            releaseLock = null;
            if (wakeLock) wakeLock.release().catch(() => {});
            wakeLock = null;
        },

        /** Another page of this site is updating the pedal right now. */
        async elsewhere() {
            return !active && !holding && await lockHeld();
        },

        /** True once if a page was left in the middle of an update; the mark goes with it. */
        async takeInterrupted() {
            if (store((storage) => storage.getItem(storageKey)) === null) return false;
            if (active || holding || await lockHeld()) return false;
            store((storage) => storage.removeItem(storageKey));
            return true;
        },
    };
}
