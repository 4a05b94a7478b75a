// The page's elements and what they show. The window's own texts (title, captions, device line, verdicts,
// help) come from the module, so that the page says exactly what the desktop window says.

const byId = (id) => document.getElementById(id);

export function createView(texts) {
    const element = {
        title: byId("title"),
        description: byId("description"),
        firmware: byId("firmware"),
        connect: byId("connect"),
        update: byId("update"),
        problem: byId("problem"),
        device: byId("device"),
        status: byId("status"),
        cause: byId("cause"),
        nextStep: byId("next-step"),
        progressCaption: byId("progress-caption"),
        progress: byId("progress"),
        progressPercent: byId("progress-percent"),
        helpCaption: byId("help-caption"),
        helpText: byId("help-text"),
    };

    element.title.textContent = texts.title;
    element.description.textContent = texts.initialDescription;
    element.update.textContent = texts.updateCaption;
    element.update.title = texts.updateTooltip;
    element.progressCaption.textContent = texts.progressCaption;
    element.progress.title = texts.progressTitle;
    element.helpCaption.textContent = texts.helpCaption;
    element.helpText.textContent = texts.help;

    /** Problems by kind, each one paragraph or more; shown together, in the order they came. */
    const problems = new Map();

    function showProblems() {
        element.problem.replaceChildren(...[...problems.values()].flat().map((text) => {
            const paragraph = document.createElement("p");
            paragraph.textContent = text;
            return paragraph;
        }));
    }

    return {
        element,

        state(name) {
            document.body.dataset.state = name;
        },
        stateIs: (name) => document.body.dataset.state === name,

        firmware(firmware) {
            element.firmware.textContent = firmware.digestMatches
                ? `Firmware ${firmware.version}, revision ${firmware.revision}`
                : `This page's copy of firmware ${firmware.version} is damaged, so it cannot update the pedal `
                  + "and sends it nothing. Load the page again from where you got it.";
            element.firmware.classList.toggle("damaged", !firmware.digestMatches);
        },

        device(name) {
            element.device.textContent = name === null ? texts.deviceNotFound : texts.devicePrefix + name;
        },

        status(text) {
            const line = texts.statusPrefix + text;
            // Written only when it changes, so that a screen reader hears each line once.
            if (element.status.textContent !== line) element.status.textContent = line;
        },

        verdict(success) {
            element.status.textContent = texts.statusPrefix + (success ? texts.success : texts.failure);
        },

        /** The cause of a failure, as the procedure gives it, and what to do next; nulls clear them. */
        failure(cause, nextStep) {
            element.cause.textContent = cause === null ? "" : `update failed: ${cause}`;
            element.nextStep.textContent = nextStep ?? "";
        },

        nextStep(text) {
            element.nextStep.textContent = text ?? "";
        },

        progress(value) {
            element.progress.value = value;
            // The bar's value is what a screen reader reads; the figure is for the eye, as in the window.
            element.progressPercent.textContent = `${Math.floor(Math.min(1, Math.max(0, value)) * 100)} %`;
        },

        buttons({ connect, update }) {
            element.connect.disabled = !connect;
            element.update.disabled = !update;
        },

        problem(kind, paragraphs) {
            if (paragraphs === null) problems.delete(kind);
            else problems.set(kind, paragraphs);
            showProblems();
        },
    };
}
