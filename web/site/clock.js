// Waiting on performance.now(), the one clock of every event the update procedure is told about.
// The wake-ups come from clock-worker.js so that they keep their time in a background tab; where no worker
// can be started the page's own timer stands in.

export function createClock(workerUrl = "clock-worker.js") {
    const pending = new Map();
    let nextId = 1;
    let worker = null;
    try {
        worker = new Worker(workerUrl);
        worker.onmessage = (event) => {
            const resolve = pending.get(event.data.id);
            pending.delete(event.data.id);
            if (resolve) resolve();
        };
        worker.onerror = () => {
            // A worker that failed to load answers nothing: the page's timer takes over what it held.
            worker = null;
            for (const resolve of pending.values()) setTimeout(resolve, 0);
            pending.clear();
        };
    } catch {
        worker = null;
    }

    function sleep(delay) {
        return new Promise((resolve) => {
            if (!worker) {
                setTimeout(resolve, Math.max(0, Math.ceil(delay)));
                return;
            }
            const id = nextId++;
            pending.set(id, resolve);
            worker.postMessage({ id, delay });
        });
    }

    return {
        now: () => performance.now(),

        /** Resolves once performance.now() >= due; a timer that fires early is simply set again. */
        async until(due) {
            while (performance.now() < due) await sleep(due - performance.now());
        },
    };
}
