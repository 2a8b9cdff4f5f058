// The browser build's figures in headless chromium on loopback, beside the desktop build's
// measured in the same run (bench/window/figures.py under Xvfb): bytes over the network for
// a first visit and for a second one in the same browser profile, navigation to the first
// drawn frame of the title, the tab's memory at a four-seat table, and CPU per drawn frame
// at a table waiting for the player. Prints a table and one key=value line; asserts nothing.
//
//   node figures.mjs [--kaz-server BIN] [--kaz BIN] [--web-root DIR] [--no-desktop]
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { gzipSync } from "node:zlib";
import {
    ROOT, Server, Skip, Tab, launchChromium, logger, needBrowserBuild, newContext, options, sleep, until,
    workFolder,
} from "../../tests/e2e/web/lib/kaz.mjs";

const STEADY_MS = 5000;
const TICK = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim()) || 100;

// CPU seconds and resident MB of this process's descendants (chromium's browser, renderer,
// GPU and utility processes), in all and by chromium's process type.
function descendants() {
    const parent = new Map();
    const cpu = new Map();
    const rss = new Map();
    const kind = new Map();
    for (const entry of readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) {
            continue;
        }
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
            const fields = stat.substring(stat.lastIndexOf(")") + 2).split(" ");
            parent.set(Number(entry), Number(fields[1]));
            cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / TICK);
            rss.set(Number(entry), (Number(fields[21]) * 4096) / 2 ** 20);
            const command = readFileSync(`/proc/${entry}/cmdline`, "utf8");
            const type = /--type=([a-z-]+)/.exec(command);
            kind.set(Number(entry), type ? type[1] : /chromium/.test(command) ? "browser" : "other");
        } catch {
            // gone meanwhile
        }
    }
    const out = { cpu: 0, byType: {}, rssByType: {}, rendererPss: 0 };
    for (const [pid, seconds] of cpu) {
        for (let at = parent.get(pid), hops = 0; at !== undefined && hops < 64; at = parent.get(at), ++hops) {
            if (at === process.pid) {
                const type = kind.get(pid);
                out.cpu += seconds;
                out.byType[type] = (out.byType[type] ?? 0) + seconds;
                out.rssByType[type] = (out.rssByType[type] ?? 0) + rss.get(pid);
                if (type === "renderer") {
                    // The tab's renderer: the largest one, by its proportional share of memory.
                    try {
                        const pss = /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
                        out.rendererPss = Math.max(out.rendererPss, pss ? Number(pss[1]) / 1024 : 0);
                    } catch {
                        // gone meanwhile
                    }
                }
                break;
            }
        }
    }
    return out;
}

// Bytes and responses of one navigation, from the DevTools protocol's network events.
async function visit(context, url, name, say, dir) {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    const responses = new Map();
    let bytes = 0;
    const wire = new Map();  // the status on the wire (a revalidated file shows as 200)
    cdp.on("Network.responseReceivedExtraInfo", (e) => wire.set(e.requestId, e.statusCode));
    cdp.on("Network.responseReceived", (e) => {
        responses.set(e.requestId, { id: e.requestId, url: e.response.url, status: e.response.status, bytes: 0 });
    });
    cdp.on("Network.loadingFinished", (e) => {
        bytes += e.encodedDataLength;
        const r = responses.get(e.requestId);
        if (r) {
            r.bytes = e.encodedDataLength;
        }
    });
    const tab = new Tab(page, name, say, { dir });
    await tab.goto(url);
    const frame = await until(`${name}: the first drawn frame`, async () => {
        const events = await tab.events();
        const drawn = events.find((e) => e.kind === "frame");
        return drawn ? drawn.at : null;  // the page's clock: ms since the navigation began
    }, 30000, 20);
    await page.waitForLoadState("networkidle", { timeout: 15000 }).catch(() => {});
    const files = [...responses.values()].filter((r) => r.url.startsWith("http"));
    for (const r of files) {
        r.status = wire.get(r.id) ?? r.status;
    }
    for (const r of files) {
        say(`  ${name}: ${r.status} ${r.url.replace(/^http:\/\/[^/]+/, "")} ${r.bytes} B`);
    }
    return { tab, cdp, bytes, frame, files };
}

async function metrics(cdp) {
    const { metrics: list } = await cdp.send("Performance.getMetrics");
    return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// The desktop build's figures: bench/window/figures.sh's key=value line.
function desktopFigures(opts, say) {
    say("desktop: bench/window/figures.sh under Xvfb");
    const out = execFileSync("bash", [join(ROOT, "bench/window/figures.sh"), dirname(dirname(opts.kaz))],
        { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], timeout: 240000 });
    const line = out.trim().split("\n").pop();
    say(`desktop: ${line}`);
    return Object.fromEntries(line.split(/\s+/).map((w) => w.split("=")).filter((p) => p.length === 2)
        .map(([k, v]) => [k, Number(v)]));
}

async function main() {
    const opts = options();
    const withDesktop = !opts.rest.includes("--no-desktop");
    try {
        needBrowserBuild(opts);
    } catch (error) {
        if (error instanceof Skip) {
            console.log(`bench-web: ${error.message}`);
            return 1;
        }
        throw error;
    }
    const dir = workFolder("bench");
    const say = logger(join(dir, "bench.log"));
    const server = await Server.start(opts, dir);
    const browser = await launchChromium();
    say(`chromium ${browser.version()}, kaz-server on port ${server.port}`);
    const tab = {};
    try {
        const context = await newContext(browser, { width: 1280, height: 720 });
        // A first visit: an empty cache.
        const first = await visit(context, server.url, "first", say, dir);
        tab.firstBytes = first.bytes;
        tab.firstFrameMs = first.frame;
        tab.firstFiles = first.files.length;
        await first.tab.page.close();
        // A second visit in the same profile: what the cache revalidates.
        const second = await visit(context, server.url, "second", say, dir);
        tab.secondBytes = second.bytes;
        tab.secondFrameMs = second.frame;
        tab.secondStatuses = [...new Set(second.files.map((f) => f.status))].join("/");
        // A four-seat local table waiting for the player.
        const t = second.tab;
        // (The first visit set the profile up: the title shows at once.)
        await t.tap("PlayBtn", { timeoutMs: 20000 });
        const next = await until("the play modes or the avatars", async () =>
            (await t.query("where AvatarChoice5")) ? "AvatarChoice5" : (await t.query("where PlayLocalBtn")) ? "PlayLocalBtn" : null, 10000);
        if (next === "AvatarChoice5") {
            await t.tap("AvatarChoice5");
        }
        await t.tap("PlayLocalBtn");
        await t.waitScene("GameScene", 30000);
        await until("the player's turn", () => t.query("move"), 60000);
        await sleep(1000);
        await second.cdp.send("Performance.enable");
        const m0 = await metrics(second.cdp);
        const s0 = await t.query("stats");
        const d0 = descendants();
        const w0 = Date.now();
        const rafs = await t.page.evaluate((ms) => new Promise((done) => {
            let n = 0;
            const end = performance.now() + ms;
            const tick = () => (performance.now() < end ? (++n, requestAnimationFrame(tick)) : done(n));
            requestAnimationFrame(tick);
        }), STEADY_MS);
        const w1 = Date.now();
        const d1 = descendants();
        const c0 = d0.cpu;
        const c1 = d1.cpu;
        const s1 = await t.query("stats");
        const m1 = await metrics(second.cdp);
        const seconds = (w1 - w0) / 1000;
        const drawn = s1.framesDrawn - s0.framesDrawn;
        tab.fps = drawn / seconds;
        tab.rafFps = rafs / seconds;
        tab.cpuPct = ((c1 - c0) / seconds) * 100;
        tab.cpuMsPerFrame = drawn > 0 ? ((c1 - c0) * 1000) / drawn : Infinity;
        tab.mainThreadMsPerFrame = drawn > 0 ? ((m1.TaskDuration - m0.TaskDuration) * 1000) / drawn : Infinity;
        tab.quads = s1.quads;
        const perFrame = (type) => (((d1.byType[type] ?? 0) - (d0.byType[type] ?? 0)) * 1000) / Math.max(1, drawn);
        tab.rendererMsPerFrame = perFrame("renderer");
        tab.gpuMsPerFrame = perFrame("gpu-process");
        tab.cpuByType = Object.entries(d1.byType).map(([type, sec]) =>
            `${type} ${(((sec - (d0.byType[type] ?? 0)) * 1000) / Math.max(1, drawn)).toFixed(1)}`).join(", ");
        tab.rssByType = Object.entries(d1.rssByType).map(([type, mb]) => `${type} ${mb.toFixed(0)}`).join(", ");
        say(`tab: CPU ms per drawn frame by process: ${tab.cpuByType}; resident MB by process: ${tab.rssByType}`);
        const memory = await t.page.evaluate(() => {
            const buffer = typeof wasmMemory !== "undefined" ? wasmMemory.buffer
                : typeof HEAPU8 !== "undefined" ? HEAPU8.buffer : null;
            return buffer ? buffer.byteLength : 0;
        });
        tab.wasmMb = memory / 2 ** 20;
        tab.jsHeapMb = m1.JSHeapUsedSize / 2 ** 20;
        tab.memoryMb = tab.wasmMb + tab.jsHeapMb;
        tab.rendererPss = d1.rendererPss;
        await context.close();

        // The browser's bare loop: the same window and quads, WebGL alone.
        const bareContext = await newContext(browser, { width: 1280, height: 720 });
        const bare = await bareContext.newPage();
        const page = readFileSync(join(ROOT, "bench/web/bare.html"), "utf8").replace("__QUADS__", String(tab.quads || 200));
        await bare.setContent(page);
        await sleep(1500);
        const bf0 = await bare.evaluate(() => window.framesDrawn);
        const bd0 = descendants();
        const bw0 = Date.now();
        await sleep(STEADY_MS);
        const bf1 = await bare.evaluate(() => window.framesDrawn);
        const bd1 = descendants();
        const bareFrames = bf1 - bf0;
        tab.bareFps = bareFrames / ((Date.now() - bw0) / 1000);
        tab.bareMsPerFrame = bareFrames > 0 ? ((bd1.cpu - bd0.cpu) * 1000) / bareFrames : Infinity;
        say(`bare WebGL loop: ${tab.bareMsPerFrame.toFixed(2)} ms per frame at ${tab.bareFps.toFixed(0)} fps`);
        await bareContext.close();
    } finally {
        await browser.close().catch(() => {});
        await server.stop();
    }

    // The desktop build, in the same run.
    const desktop = withDesktop ? desktopFigures(opts, say) : {};
    // What a desktop player downloads: the program without its debugging symbols (its art is
    // painted at start), compressed.
    const stripped = join(dir, "kaz.stripped");
    execFileSync("strip", ["-o", stripped, opts.kaz]);
    const kazBytes = statSync(stripped).size;
    const kazGz = gzipSync(readFileSync(stripped), { level: 9 }).length;
    const desktopMsPerFrame = desktop.fps > 0 ? (desktop.cpu_pct_waiting * 10) / desktop.fps : NaN;

    const mb = (b) => `${(b / 1e6).toFixed(2)} MB`;
    const kb = (b) => `${(b / 1e3).toFixed(1)} KB`;
    const rows = [
        ["first visit, compressed", mb(tab.firstBytes), `${mb(kazGz)} (the kaz program, stripped ${mb(kazBytes)}, gzip -9)`, "<= 3 MB", tab.firstBytes <= 3e6],
        ["second visit", `${kb(tab.secondBytes)} (${tab.secondStatuses})`, "-", "< 50 KB", tab.secondBytes < 50e3],
        ["first title frame, first visit", `${tab.firstFrameMs.toFixed(0)} ms`, `${desktop.first_launch_frame_ms ?? "-"} ms (fresh profile)`, "<= 1500 ms", tab.firstFrameMs <= 1500],
        ["first title frame, second visit", `${tab.secondFrameMs.toFixed(0)} ms`, `${desktop.first_frame_ms ?? "-"} ms`, "<= 1500 ms", tab.secondFrameMs <= 1500],
        ["memory at a 4-seat table", `${tab.memoryMb.toFixed(1)} MB (wasm ${tab.wasmMb.toFixed(1)} + JS heap ${tab.jsHeapMb.toFixed(1)}; the tab's renderer process: ${tab.rendererPss.toFixed(0)} MB PSS)`, `${desktop.rss_mb ?? "-"} MB RSS`, "", null],
        ["CPU per drawn frame, waiting", `${tab.cpuMsPerFrame.toFixed(2)} ms (${tab.cpuPct.toFixed(0)}% at ${tab.fps.toFixed(0)} fps; renderer ${tab.rendererMsPerFrame.toFixed(1)}, GPU process ${tab.gpuMsPerFrame.toFixed(1)})`,
            `${desktopMsPerFrame.toFixed(2)} ms (${desktop.cpu_pct_waiting ?? "-"}% at ${desktop.fps ?? "-"} fps)`, "<= 1.5 x desktop",
            Number.isFinite(desktopMsPerFrame) ? tab.cpuMsPerFrame <= 1.5 * desktopMsPerFrame : null],
    ];
    const width = [34, 74, 58, 18];
    const pad = (s, n) => String(s).padEnd(n);
    console.log("");
    console.log(pad("figure", width[0]) + pad("tab (headless chromium)", width[1]) + pad("desktop (Xvfb)", width[2]) + pad("goal", width[3]) + "met");
    for (const [name, t, d, goal, met] of rows) {
        console.log(pad(name, width[0]) + pad(t, width[1]) + pad(d, width[2]) + pad(goal, width[3]) + (met === null ? "" : met ? "yes" : "NO"));
    }
    const ratio = tab.cpuMsPerFrame / desktopMsPerFrame;
    console.log(pad("  the same against a bare loop", width[0]) +
        pad(`${(tab.cpuMsPerFrame / tab.bareMsPerFrame).toFixed(2)} x (bare WebGL: ${tab.bareMsPerFrame.toFixed(2)} ms at ${tab.bareFps.toFixed(0)} fps)`, width[1]) +
        pad(`${desktop.cpu_ratio_vs_bare ?? "-"} x (bare SDL loop)`, width[2]));
    console.log(`\nweb_first_visit_bytes=${tab.firstBytes} web_second_visit_bytes=${tab.secondBytes} ` +
        `web_first_frame_ms=${tab.firstFrameMs.toFixed(0)} web_second_frame_ms=${tab.secondFrameMs.toFixed(0)} ` +
        `web_memory_mb=${tab.memoryMb.toFixed(1)} web_wasm_mb=${tab.wasmMb.toFixed(1)} web_js_heap_mb=${tab.jsHeapMb.toFixed(1)} ` +
        `web_cpu_ms_per_frame=${tab.cpuMsPerFrame.toFixed(2)} web_cpu_pct=${tab.cpuPct.toFixed(1)} web_fps=${tab.fps.toFixed(0)} ` +
        `web_raf_fps=${tab.rafFps.toFixed(0)} web_main_thread_ms_per_frame=${tab.mainThreadMsPerFrame.toFixed(2)} ` +
        `web_renderer_cpu_ms_per_frame=${tab.rendererMsPerFrame.toFixed(2)} web_gpu_cpu_ms_per_frame=${tab.gpuMsPerFrame.toFixed(2)} ` +
        `desktop_first_frame_ms=${desktop.first_frame_ms ?? "nan"} desktop_rss_mb=${desktop.rss_mb ?? "nan"} ` +
        `web_renderer_pss_mb=${tab.rendererPss.toFixed(0)} web_bare_cpu_ms_per_frame=${tab.bareMsPerFrame.toFixed(2)} web_cpu_ratio_vs_bare=${(tab.cpuMsPerFrame / tab.bareMsPerFrame).toFixed(2)} ` +
        `desktop_cpu_ms_per_frame=${desktopMsPerFrame.toFixed(2)} desktop_cpu_ratio_vs_bare=${desktop.cpu_ratio_vs_bare ?? "nan"} ` +
        `cpu_per_frame_ratio=${ratio.toFixed(2)}`);
    await say.close();
    if (!opts.keep) {
        rmSync(dir, { recursive: true, force: true });
    }
    return 0;
}

main().then((code) => process.exit(code), (error) => {
    console.error(error);
    process.exit(1);
});
