// What the pedal received, held against what it should have received: the stand-in's record is the truth
// (the simulated pedal's own report, each message with its arrival time).
import { describeMessage, identifyRequest, image, isPackage, revisionRequest, sameBytes } from "./firmware.mjs";

/** The pause the page promises after each package in manual mode, and its wait after the StartPackage. */
export const packagePauseMs = 50;
export const waitAfterStartMs = 20000;

/** The messages a pedal should get: identify requests, the first `packages` messages of the image, then
    the identify requests and revision requests of the reconnect. */
export function expectedMessages({ identifiesBefore, packages = image.length, identifiesAfter = 0, revisionRequests = 0 }) {
    return [
        ...Array(identifiesBefore).fill(identifyRequest),
        ...image.slice(0, packages),
        ...Array(identifiesAfter).fill(identifyRequest),
        ...Array(revisionRequests).fill(revisionRequest),
    ];
}

/** Byte for byte: null when equal, else where they part, in words. */
export function compareMessages(received, expected) {
    const length = Math.min(received.length, expected.length);
    for (let i = 0; i < length; ++i)
        if (!sameBytes(received[i], expected[i]))
            return `message ${i}: got ${describeMessage(received[i])}, expected ${describeMessage(expected[i])}` +
                `\n      received: ${summarise(received)}`;
    if (received.length !== expected.length)
        return `${received.length} messages, expected ${expected.length}\n      received: ${summarise(received)}`;
    return null;
}

/** The received messages in words, runs of packages folded: "identify, packages 0..366, identify". */
export function summarise(messages) {
    const parts = [];
    let run = null;
    for (const bytes of messages) {
        const text = describeMessage(bytes);
        const index = /^package (\d+)$/.exec(text)?.[1];
        if (index !== undefined && run && Number(index) === run.last + 1) {
            run.last += 1;
            continue;
        }
        if (run)
            parts.push(run.first === run.last ? `package ${run.first}` : `packages ${run.first}..${run.last}`);
        run = index !== undefined ? { first: Number(index), last: Number(index) } : null;
        if (!run)
            parts.push(text);
    }
    if (run)
        parts.push(run.first === run.last ? `package ${run.first}` : `packages ${run.first}..${run.last}`);
    return parts.join(", ");
}

/** The gaps between consecutive packages as they arrived at the pedal: the first after the StartPackage
    apart, since it follows the 20 s wait. */
export function packageGaps(received) {
    const arrivals = received.filter((m) => isPackage(m.bytes)).map((m) => m.at);
    const gaps = arrivals.slice(1).map((at, i) => at - arrivals[i]);
    return { afterStart: gaps[0], between: gaps.slice(1) };
}

/** Failures of the pacing: any gap shorter than the pause (less the late browser's flush period, which can
    hold one package back and let the next go on time), or a wait after the StartPackage shorter than 20 s. */
export function pacingFaults(gaps, { slackMs = 0 } = {}) {
    const faults = [];
    if (gaps.afterStart !== undefined && gaps.afterStart < waitAfterStartMs - slackMs)
        faults.push(`the StartPackage was followed by ${gaps.afterStart.toFixed(1)} ms, not the 20 s wait`);
    const short = gaps.between.map((gap, i) => [gap, i + 2]).filter(([gap]) => gap < packagePauseMs - slackMs);
    if (short.length > 0)
        faults.push(`${short.length} gaps under ${packagePauseMs - slackMs} ms, e.g. ${short.slice(0, 3)
            .map(([gap, i]) => `${gap.toFixed(1)} ms before package ${i}`).join(", ")}`);
    const together = gaps.between.filter((gap) => gap <= 0).length;
    if (together > 0)
        faults.push(`${together} packages arrived together with the one before`);
    return faults;
}

/** The page's side of the pacing, from its send() calls: a package is handed to the browser only once the
    one before has left (its timestamp passed), so that never two wait in the browser at once; requests go
    without a timestamp. */
export function handOverFaults(sends) {
    const faults = [];
    const handed = sends.filter((send) => !send.refused);
    const packages = handed.filter((send) => isPackage(send.bytes));
    const early = packages.slice(1).filter((send, i) => send.sentAt < packages[i].due);
    if (early.length > 0)
        faults.push(`${early.length} packages handed to the browser before the one before had left, e.g. ` +
                    `${(packages[packages.indexOf(early[0]) - 1].due - early[0].sentAt).toFixed(1)} ms early`);
    const stamped = handed.filter((send) => !isPackage(send.bytes) && send.timestamp !== 0);
    if (stamped.length > 0)
        faults.push(`${stamped.length} requests sent with a timestamp, e.g. ${describeMessage(stamped[0].bytes)}`);
    return faults;
}

export function statistics(values) {
    if (values.length === 0)
        return null;
    const sorted = [...values].sort((a, b) => a - b);
    return { min: sorted[0], median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1), count: sorted.length };
}
