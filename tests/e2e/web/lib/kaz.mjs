// What the browser tests and figures share: the programs (kaz-server serving the browser
// build on a free port, the desktop game under a virtual display with a script), Debian's
// chromium started through playwright-core, and a tab of the game driven as a player would:
// taps with the browser's own mouse or touch at the places the page names (`kazQuery`),
// typing through the page's own text field, the scenes and turns the page reports
// (`Module.kazEvents`), screenshots. Every wait is bounded in time and in rounds.
import { spawn, execFileSync } from "node:child_process";
import { createWriteStream, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { decodePng } from "./picture.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = resolve(here, "../../../..");
export const SKIP = 77;  // ctest's skip code (SKIP_RETURN_CODE)

export class Skip extends Error {}

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The programs and folders, from flags (--kaz-server, --kaz, --web-root, --keep) or beside
// the checkout's build/.
export function options(argv = process.argv.slice(2)) {
    const out = {
        server: join(ROOT, "build/bin/kaz-server"),
        kaz: join(ROOT, "build/bin/kaz"),
        webRoot: join(ROOT, "build/web-dist"),
        keep: process.env.KAZ_KEEP_SHOTS !== undefined,
        rest: [],
    };
    for (let i = 0; i < argv.length; ++i) {
        const flag = argv[i];
        const value = () => {
            if (i + 1 >= argv.length) {
                throw new Error(`${flag} needs a value`);
            }
            return argv[++i];
        };
        if (flag === "--kaz-server") {
            out.server = resolve(value());
        } else if (flag === "--kaz") {
            out.kaz = resolve(value());
        } else if (flag === "--web-root") {
            out.webRoot = resolve(value());
        } else if (flag === "--keep") {
            out.keep = true;
        } else {
            out.rest.push(flag);
        }
    }
    return out;
}

// Debian's chromium on PATH, or null.
export function chromiumPath() {
    try {
        const found = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
        return found || null;
    } catch {
        return null;
    }
}

// Throws Skip when what the browser tests need is not there: the browser build or chromium.
export function needBrowserBuild(opts) {
    for (const file of ["index.html", "kaz.js", "kaz.wasm"]) {
        if (!existsSync(join(opts.webRoot, file))) {
            throw new Skip(`the browser build is missing (${join(opts.webRoot, file)}): make web builds it`);
        }
    }
    if (chromiumPath() === null) {
        throw new Skip("chromium is not installed (scripts/setup.sh installs Debian's chromium)");
    }
    for (const program of [opts.server]) {
        if (!existsSync(program)) {
            throw new Error(`${program} is missing: make build builds it`);
        }
    }
}

// A line logger with the seconds since the start.
export function logger(file, echo = true) {
    const began = Date.now();
    const stream = file ? createWriteStream(file, { flags: "a" }) : null;
    const say = (...parts) => {
        const line = `[${((Date.now() - began) / 1000).toFixed(2).padStart(6)}] ${parts.join(" ")}`;
        if (echo) {
            console.log(line);
        }
        stream?.write(line + "\n");
    };
    say.close = () => new Promise((done) => (stream ? stream.end(done) : done()));
    return say;
}

// Polls `probe` until it gives something other than null/undefined/false, at most
// `timeoutMs` and at most `timeoutMs / everyMs + 1` times; throws with `what` otherwise.
export async function until(what, probe, timeoutMs, everyMs = 100) {
    const deadline = Date.now() + timeoutMs;
    const rounds = Math.ceil(timeoutMs / everyMs) + 1;
    for (let round = 0; round < rounds; ++round) {
        const value = await probe();
        if (value !== null && value !== undefined && value !== false) {
            return value;
        }
        if (Date.now() >= deadline) {
            break;
        }
        await sleep(everyMs);
    }
    throw new Error(`timed out after ${(timeoutMs / 1000).toFixed(1)} s waiting for ${what}`);
}

// A child process with its output in a file, ended by `stop`.
class Child {
    constructor(command, args, { env = {}, output, stdio } = {}) {
        this.output = output;
        this.exit = null;
        this.stream = output ? createWriteStream(output) : null;
        this.process = spawn(command, args, {
            env: { ...process.env, ...env },
            stdio: stdio ?? ["ignore", "pipe", "pipe"],
        });
        if (this.stream) {
            this.process.stdout?.pipe(this.stream, { end: false });
            this.process.stderr?.pipe(this.stream, { end: false });
        }
        this.exited = new Promise((done) => {
            this.process.on("exit", (code, signal) => {
                this.exit = code ?? 128;
                this.signal = signal;
                done(this.exit);
            });
            this.process.on("error", (error) => {
                this.exit = 127;
                this.error = error;
                done(this.exit);
            });
        });
    }
    get pid() {
        return this.process.pid;
    }
    text() {
        return this.output && existsSync(this.output) ? readFileSync(this.output, "utf8") : "";
    }
    // The exit status once it has ended within `ms`, else null.
    async wait(ms) {
        let timer;
        const late = new Promise((done) => (timer = setTimeout(() => done(null), ms)));
        const status = await Promise.race([this.exited, late]);
        clearTimeout(timer);
        return status;
    }
    async stop(signal = "SIGTERM", graceMs = 3000) {
        if (this.exit === null) {
            this.process.kill(signal);
            if ((await this.wait(graceMs)) === null) {
                this.process.kill("SIGKILL");
                await this.wait(graceMs);
            }
        }
        await new Promise((done) => (this.stream ? this.stream.end(done) : done()));
    }
}

// kaz-server on a free port of 127.0.0.1, serving `webRoot`.
export class Server {
    static async start(opts, dir, extra = []) {
        const server = new Server();
        server.child = new Child(opts.server, ["--listen", "127.0.0.1:0", "--web-root", opts.webRoot, ...extra],
            { output: join(dir, "kaz-server.log") });
        const line = await until("kaz-server to listen", () => {
            if (server.child.exit !== null) {
                throw new Error(`kaz-server ended (${server.child.exit}): ${server.child.text()}`);
            }
            return /listening on 127\.0\.0\.1:(\d+)/.exec(server.child.text());
        }, 10000, 25);
        server.port = Number(line[1]);
        server.url = `http://127.0.0.1:${server.port}/`;
        server.ws = `ws://127.0.0.1:${server.port}/`;
        return server;
    }
    stop() {
        return this.child.stop();
    }
}

// The flags for chromium: headless, WebGL through SwiftShader (no GPU here), nothing of
// the browser's own traffic. The sandbox stays on except as root, where chromium cannot
// run with it: playwright-core then adds --no-sandbox itself (chromiumSandbox false).
export const CHROMIUM_ARGS = [
    "--use-gl=swiftshader",
    "--enable-unsafe-swiftshader",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-quic",
    "--disable-features=MediaRouter,OptimizationHints,Translate",
];

export async function launchChromium(extraArgs = []) {
    const { chromium } = await import("playwright-core");
    const asRoot = process.getuid?.() === 0;
    return chromium.launch({
        executablePath: chromiumPath(),
        headless: true,
        chromiumSandbox: !asRoot,
        args: [...CHROMIUM_ARGS, ...extraArgs],
        timeout: 30000,
    });
}

// A browser context of its own (its own storage): a desktop-sized one by default, or a
// phone's with touch (`phone: true`).
export async function newContext(browser, { phone = false, width = 960, height = 540 } = {}) {
    if (phone) {
        return browser.newContext({
            viewport: { width: 844, height: 390 },
            screen: { width: 844, height: 390 },
            deviceScaleFactor: 2,
            hasTouch: true,
            isMobile: true,
        });
    }
    return browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
}

// A tab of the game, driven as a player would.
export class Tab {
    constructor(page, name, say, { touch = false, dir }) {
        this.page = page;
        this.name = name;
        this.say = (...parts) => say(`${name}:`, ...parts);
        this.touch = touch;
        this.dir = dir;
        this.console = [];
        this.taps = 0;
        page.on("console", (message) => this.console.push(message.text()));
        page.on("pageerror", (error) => this.console.push(`page error: ${error.message}`));
        page.on("crash", () => this.console.push("page crashed"));
        page.on("response", (response) => {
            if (response.status() >= 400) {
                this.console.push(`response ${response.status()} for ${response.url()}`);
            }
        });
    }

    static async open(context, url, name, say, { touch = false, dir } = {}) {
        const page = await context.newPage();
        const tab = new Tab(page, name, say, { touch, dir });
        await tab.goto(url);
        return tab;
    }

    async goto(url) {
        this.say("open", url);
        await this.page.goto(url, { waitUntil: "load", timeout: 30000 });
    }

    async reload() {
        this.say("reload");
        await this.page.reload({ waitUntil: "load", timeout: 30000 });
    }

    // What the page has reported so far: [{kind, text}].
    events() {
        return this.page.evaluate(() => (window.Module && Module.kazEvents ? Module.kazEvents.slice() : []));
    }

    async turns() {
        return (await this.events()).filter((e) => e.kind === "turn").map((e) => e.text);
    }

    // The game's answer to a question (see index.html), null before the game runs.
    query(question) {
        return this.page.evaluate((q) => {
            if (!window.Module || !Module.kazQuery || !Module.calledRun) {
                return null;
            }
            try {
                return Module.kazQuery(q);
            } catch (error) {
                return null;
            }
        }, question);
    }

    waitScene(scene, timeoutMs = 30000) {
        return until(`${this.name} to show ${scene}`, async () => (await this.query("scene")) === scene, timeoutMs);
    }

    // The place of a shown node, once it shows.
    waitFor(node, timeoutMs = 20000) {
        return until(`${this.name} to show ${node}`, () => this.query(`where ${node}`), timeoutMs);
    }

    waitText(prefix, timeoutMs = 20000) {
        return until(`${this.name} to show a text "${prefix}..."`, () => this.query(`text ${prefix}`), timeoutMs);
    }

    // A tap at page pixels: the mouse's click, or a finger's tap on a touch tab.
    async tapAt(x, y) {
        ++this.taps;
        if (this.touch) {
            await this.page.touchscreen.tap(x, y);
        } else {
            await this.page.mouse.click(x, y);
        }
    }

    // Waits for a node, lets it settle (dialogs grow in), then taps where it shows.
    async tap(node, { timeoutMs = 20000, settleMs = 450 } = {}) {
        await this.waitFor(node, timeoutMs);
        if (settleMs > 0) {
            await sleep(settleMs);
        }
        const at = await this.waitFor(node, 5000);
        this.say("tap", node, `at ${Math.round(at.x)},${Math.round(at.y)}`);
        await this.tapAt(at.x, at.y);
        return at;
    }

    // Typing goes to the page's field, which the game focuses while it edits a text.
    async type(text) {
        this.say("type", JSON.stringify(text));
        await this.page.keyboard.type(text, { delay: 40 });
    }

    async press(key, times = 1) {
        for (let i = 0; i < times; ++i) {
            await this.page.keyboard.press(key);
            await sleep(30);
        }
    }

    // The element that has the keyboard's focus ("keys": the page's text field).
    focused() {
        return this.page.evaluate(() => document.activeElement?.id ?? "");
    }

    // Plays the player's seat: the next move at a pace, until the result screen shows (or
    // `moves` taps were made, or the page has reported `turns` turns). The moves made.
    async playRound({ timeoutMs = 150000, paceMs = 300, moves = Infinity, turns = Infinity } = {}) {
        const began = Date.now();
        const made = [];
        const rounds = Math.ceil(timeoutMs / paceMs) + 1;
        for (let round = 0; round < rounds && Date.now() - began < timeoutMs; ++round) {
            if (made.length >= moves || (turns < Infinity && (await this.turns()).length >= turns)) {
                this.say(`played ${made.length} moves: ${made.join("; ")}`);
                return made;
            }
            if (await this.query("where ContinueBtn")) {
                this.say(`round over after ${((Date.now() - began) / 1000).toFixed(1)} s, ${made.length} moves: ${made.join("; ")}`);
                return made;
            }
            const move = await this.query("move");
            if (move) {
                made.push(move.what);
                await this.tapAt(move.x, move.y);
            }
            await sleep(paceMs);
        }
        throw new Error(`${this.name}: the round did not end within ${timeoutMs / 1000} s (${made.length} moves)`);
    }

    // The result screen once the round is over: a house interstitial that comes over it
    // (a second after the end of a round not with friends) is closed by its button first.
    // Its screenshot.
    async resultScreen({ interstitial = true } = {}) {
        if (interstitial) {
            const ad = await until(`${this.name}: the interstitial's close button`,
                () => this.query("where AdCloseBtn"), 6000).catch(() => null);
            if (ad) {
                await sleep(400);
                await this.tap("AdCloseBtn", { settleMs: 0 });
            } else {
                this.say("no interstitial after the round");
            }
        }
        await this.waitFor("ContinueBtn", 10000);
        await sleep(700);
        return this.shot("result");
    }

    // A screenshot of the tab, kept in the test's folder, read back into pixels.
    async shot(label) {
        const file = join(this.dir, `${this.name}-${label}.png`);
        const data = await this.page.screenshot({ path: file, timeout: 30000 });
        this.say("shot", file);
        return decodePng(data);
    }

    // The first-launch profile: a name typed into the name field (which holds "GUEST"), an
    // avatar of the strip, done; then the title shows the name (unless `toTitle` is false:
    // a join link goes on to its room).
    async setProfile(name, avatar = 3, { toTitle = true } = {}) {
        await this.waitScene("TitleScene", 40000);
        await this.tap("NameField", { timeoutMs: 30000 });
        await until(`${this.name}: the page's text field to take the keys`, async () => (await this.focused()) === "keys", 5000);
        await this.press("Backspace", 6);
        await this.type(name);
        await this.tap(`Avatar${avatar}`);
        await this.tap("ProfileDoneBtn");
        if (toTitle) {
            await this.waitFor("PlayBtn");
            await this.waitText(name, 5000);
        }
    }

    // The title's PLAY: the play modes (the avatar comes from the profile screen).
    async openPlayModes() {
        await this.tap("PlayBtn");
    }
}

// The desktop game on a virtual display of its own, playing a script (ScriptDriver.h).
export class Desktop {
    static async start(opts, dir, name, script, args) {
        const desktop = new Desktop();
        desktop.dir = join(dir, name);
        mkdirSync(desktop.dir, { recursive: true });
        desktop.xvfb = new Child("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
            { stdio: ["ignore", "ignore", "ignore", "pipe"] });
        let number = "";
        desktop.xvfb.process.stdio[3].on("data", (chunk) => (number += chunk.toString()));
        await until("Xvfb to choose its display", () => {
            if (desktop.xvfb.exit !== null) {
                throw new Error(`Xvfb ended (${desktop.xvfb.exit})`);
            }
            return number.includes("\n") ? number.trim() : null;
        }, 15000, 20);
        desktop.display = `:${number.trim()}`;
        const scriptFile = join(desktop.dir, "script.txt");
        writeFileSync(scriptFile, script);
        desktop.log = join(desktop.dir, "kaz.log");
        desktop.game = new Child(opts.kaz,
            ["--data-dir", join(desktop.dir, "data"), "--script", scriptFile, ...args],
            { env: { DISPLAY: desktop.display, SDL_AUDIODRIVER: "dummy" }, output: desktop.log });
        return desktop;
    }
    text() {
        return this.game.text();
    }
    // The turns' digests the game logged ("script: turn DIGEST").
    turns() {
        return this.text().split("\n").filter((l) => l.startsWith("script: turn ")).map((l) => l.substring(13));
    }
    async stop() {
        await this.game.stop();
        await this.xvfb.stop();
    }
}

// A folder for a test's pictures and logs.
export function workFolder(name) {
    const dir = join(tmpdir(), `kaz-web-${name}-${process.pid}`);
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    return dir;
}
