// What the pedal must receive, read from the source tree rather than from the page: the carried image split
// after each F7, and the two requests, built from the image's own header so that no byte is typed twice.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const root = fileURLToPath(new URL("../..", import.meta.url));
export const imagePath = `${root}firmware/Orlix-1.1.00.syx`;

/** The image's messages, each F0..F7, in file order. */
export function splitAfterEachF7(bytes) {
    const messages = [];
    let start = 0;
    bytes.forEach((byte, index) => {
        if (byte === 0xf7) {
            messages.push([...bytes.subarray(start, index + 1)]);
            start = index + 1;
        }
    });
    if (start !== bytes.length)
        throw new Error(`${imagePath}: ${bytes.length - start} bytes after the last F7`);
    return messages;
}

export const image = splitAfterEachF7(readFileSync(imagePath));

// The header every message to the pedal starts with: F0, the maker's three bytes, a reserved 0, the model.
const header = image[0].slice(0, 6);
const commandIdentify = 0x00;
const commandRevision = 0x03;
export const identifyRequest = [...header, commandIdentify, 0xf7];
export const revisionRequest = [...header, commandRevision, 0xf7];

export const newRevision = 675;
export const oldRevision = 674;

/** A package is any message of the image: the StartPackage, the DataPackages and the EndPackage. */
const packageCommands = new Set([0x51, 0x52]);
export function isPackage(bytes) {
    return bytes.length > 7 && header.every((b, i) => bytes[i] === b) && packageCommands.has(bytes[6]);
}

export const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

/** A message as the failures print it: a known request by name, a package by its index in the image. */
export function describeMessage(bytes) {
    if (sameBytes(bytes, identifyRequest))
        return "identify";
    if (sameBytes(bytes, revisionRequest))
        return "revision request";
    const index = image.findIndex((message) => sameBytes(message, bytes));
    if (index >= 0)
        return `package ${index}`;
    const hex = bytes.slice(0, 10).map((b) => b.toString(16).padStart(2, "0")).join(" ");
    return `unknown message (${bytes.length} bytes: ${hex}${bytes.length > 10 ? " ..." : ""})`;
}
