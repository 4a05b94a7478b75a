// The update's clock. A page's own timers are slowed down to once a second or less while its tab is in
// the background, which would stretch every pause of the update; a dedicated worker's timers are not, so
// the page asks this worker to wake it. It only counts: the page checks the time itself when woken.
self.onmessage = (event) => {
    const { id, delay } = event.data;
    setTimeout(() => self.postMessage({ id }), Math.max(0, Math.ceil(delay)));
};
