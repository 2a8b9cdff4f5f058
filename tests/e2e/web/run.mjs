// Runs one of the browser tests (cases.mjs) and exits 0 when it passed, 1 when it failed and
// 77 (ctest's skip code) when the browser build or chromium is missing.
//
//   node run.mjs CASE [--kaz-server BIN] [--kaz BIN] [--web-root DIR] [--keep]
//   node run.mjs --list
//
// The test's screenshots and logs go to a folder of its own under the temporary folder,
// removed after a pass unless --keep (or KAZ_KEEP_SHOTS) is given.
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { budgets, cases } from "./cases.mjs";
import {
    Desktop, SKIP, Server, Skip, Tab, launchChromium, logger, needBrowserBuild, newContext, options,
    workFolder,
} from "./lib/kaz.mjs";
import { blankness } from "./lib/picture.mjs";

class Failure extends Error {}

// What a case has at hand: the one server, the one browser, tabs and desktop games, all
// ended when the case is over.
class Context {
    constructor(name, opts) {
        this.name = name;
        this.opts = opts;
        this.dir = workFolder(name);
        this.say = logger(join(this.dir, "test.log"));
        this.tabs = [];
        this.desktops = [];
        this.contexts = [];
        this.problems = [];
    }
    async server() {
        if (!this.theServer) {
            this.theServer = await Server.start(this.opts, this.dir);
            this.say(`kaz-server on port ${this.theServer.port}`);
        }
        return this.theServer;
    }
    async browser() {
        if (!this.theBrowser) {
            this.theBrowser = await launchChromium();
            this.say(`chromium ${this.theBrowser.version()}`);
        }
        return this.theBrowser;
    }
    // A tab in a browser context of its own (its own storage), on the server's page or `url`.
    async tab(name, { phone = false, url = null } = {}) {
        const server = await this.server();
        const context = await newContext(await this.browser(), { phone });
        this.contexts.push(context);
        const tab = await Tab.open(context, url ?? server.url, name, this.say, { touch: phone, dir: this.dir });
        this.tabs.push(tab);
        return tab;
    }
    async desktop(name, script, args) {
        const desktop = await Desktop.start(this.opts, this.dir, name, script, args);
        this.desktops.push(desktop);
        this.say(`${name}: the desktop game on display ${desktop.display}`);
        return desktop;
    }
    // A failed check ends the case at once.
    check(condition, message) {
        if (!condition) {
            throw new Failure(message);
        }
    }
    // A screenshot (or a part of it) must look like a drawn screen of the game.
    picture(picture, what, rect = null) {
        const why = blankness(picture, rect);
        this.say(`picture: ${what} ${why ?? "looks drawn"}`);
        this.check(why === null, `${what}: ${why}`);
    }
    async close(failed) {
        if (failed) {
            for (const tab of this.tabs) {
                writeFileSync(join(this.dir, `${tab.name}-console.log`), tab.console.join("\n") + "\n");
                const events = await tab.events().catch(() => []);
                this.say(`${tab.name}: events ${JSON.stringify(events.slice(-12))}`);
                this.say(`${tab.name}: console (last lines):\n    ${tab.console.slice(-25).join("\n    ")}`);
                await tab.shot("at-failure").catch(() => {});
            }
            for (const desktop of this.desktops) {
                this.say(`${desktop.dir}: log (last lines):\n    ${desktop.text().split("\n").slice(-25).join("\n    ")}`);
            }
        }
        for (const context of this.contexts) {
            await context.close().catch(() => {});
        }
        await this.theBrowser?.close().catch(() => {});
        for (const desktop of this.desktops) {
            await desktop.stop().catch(() => {});
        }
        await this.theServer?.stop().catch(() => {});
        if (failed && this.theServer) {
            this.say(`kaz-server log (last lines):\n    ${this.theServer.child.text().split("\n").slice(-15).join("\n    ")}`);
        }
    }
}

async function main() {
    const opts = options();
    if (opts.rest[0] === "--list") {
        console.log(Object.keys(cases).join("\n"));
        return 0;
    }
    const name = opts.rest[0];
    if (!cases[name]) {
        console.error(`run.mjs: no case "${name}"; the cases: ${Object.keys(cases).join(", ")}`);
        return 2;
    }
    try {
        needBrowserBuild(opts);
    } catch (error) {
        if (error instanceof Skip) {
            console.log(`skipped: ${error.message}`);
            return SKIP;
        }
        throw error;
    }
    const t = new Context(name, opts);
    // Stopped from outside (ctest's time-out, Ctrl-C): the programs it started go too.
    for (const signal of ["SIGINT", "SIGTERM"]) {
        process.once(signal, () => {
            t.say(`stopped by ${signal}`);
            t.close(true).finally(() => process.exit(1));
        });
    }
    const began = Date.now();
    let failed = true;
    let timer;
    try {
        const budget = budgets[name] ?? 240000;
        const late = new Promise((_, fail) => {
            timer = setTimeout(() => fail(new Failure(`the case took longer than ${budget / 1000} s`)), budget);
        });
        const run = cases[name](t);
        run.catch(() => {});  // a case outrun by its budget ends with the context
        await Promise.race([run, late]);
        failed = false;
    } catch (error) {
        t.say(`FAILED: ${error instanceof Failure ? error.message : error.stack ?? error}`);
    } finally {
        clearTimeout(timer);
        await t.close(failed);
    }
    const seconds = ((Date.now() - began) / 1000).toFixed(1);
    t.say(failed ? `${name}: failed after ${seconds} s; its files are in ${t.dir}` : `${name}: passed in ${seconds} s`);
    await t.say.close();
    if (!failed && !opts.keep) {
        rmSync(t.dir, { recursive: true, force: true });
    }
    return failed ? 1 : 0;
}

main().then((code) => process.exit(code), (error) => {
    console.error(error);
    process.exit(1);
});
