// The browser build's tests, one a case: each starts a kaz-server of its own on a free port
// of 127.0.0.1 serving the build, opens tabs of the game in Debian's chromium (headless,
// WebGL through SwiftShader) and plays them as a person would, with the browser's own
// mouse, touch and keyboard at the places the page names. run.mjs runs one case.
import { readFileSync, existsSync, writeFileSync, renameSync } from "node:fs";
import { join } from "node:path";
import { sleep, until } from "./lib/kaz.mjs";
import { colourDistance, decodePng, figures, meanColour } from "./lib/picture.mjs";

// The table's shape: the canvas is 1280 x 720 units, letterboxed into any window.
const TABLE_ASPECT = 1280 / 720;

// The desktop game's first launch (ScriptDriver.h's steps): a name, the avatar the first
// play asks for, then play with friends.
function desktopToFriends(name) {
    return [
        "until ProfileDoneBtn", "wait 0.4", "tap NameField",
        ...Array(6).fill("key Backspace"),
        `type ${name}`, "tap ProfileDoneBtn",
        "until PlayBtn", "wait 0.5", "tap PlayBtn",
        "until PlayFriendsBtn", "wait 0.4", "tap PlayFriendsBtn",
    ];
}

// Crops of a picture around a point, compared colour by colour: the largest channel
// difference of the mean colours of a 3 x 3 grid of small squares around it.
function cropDifference(a, b, at, half = 24) {
    let worst = 0;
    for (let j = -1; j <= 1; ++j) {
        for (let i = -1; i <= 1; ++i) {
            const x = Math.round(at.x + (i * half) / 1.5);
            const y = Math.round(at.y + (j * half) / 1.5);
            const r = Math.round(half / 3);
            worst = Math.max(worst, colourDistance(meanColour(a, x - r, y - r, x + r, y + r),
                meanColour(b, x - r, y - r, x + r, y + r)));
        }
    }
    return worst;
}

// Both devices' turns: the same tables in the same order, each turn.
function sameTurns(t, what, a, b) {
    t.say(`${what}: ${a.length} and ${b.length} turns`);
    t.check(a.length >= 2 && b.length >= 2, `${what}: too few turns (${a.length}, ${b.length})`);
    const n = Math.min(a.length, b.length);
    for (let i = 0; i < n; ++i) {
        t.check(a[i] === b[i], `${what}: turn ${i + 1} differs:\n  ${a[i]}\n  ${b[i]}`);
    }
    t.check(a.length === b.length, `${what}: ${a.length} turns against ${b.length}`);
}

export const cases = {
    // A tab on an empty profile: a name typed, an avatar chosen, a local game against the
    // computer players played to the result screen.
    "local-round": async (t) => {
        const tab = await t.tab("alice");
        await tab.waitScene("TitleScene", 40000);
        await tab.waitFor("ProfileDoneBtn", 20000);
        await sleep(600);
        t.picture(await tab.shot("profile"), "the profile screen");
        await tab.tap("NameField");
        await until("the page's text field to take the keys", async () => (await tab.focused()) === "keys", 5000);
        await tab.press("Backspace", 6);
        await tab.type("Alice");
        // The avatar tapped takes the selection's ring from the one before (a fresh profile
        // starts on any of them: the first tap makes sure which).
        await tab.tap("Avatar2");
        await sleep(700);
        const first = await tab.shot("avatar-2");
        await tab.tap("Avatar3");
        await sleep(700);
        const second = await tab.shot("avatar-3");
        for (const avatar of ["Avatar2", "Avatar3"]) {
            const at = await tab.waitFor(avatar);
            t.check(cropDifference(first, second, at, 40) > 30, `${avatar}: the selection did not move`);
        }
        await tab.tap("ProfileDoneBtn");
        await tab.waitFor("PlayBtn");
        t.check(await tab.query("text Alice") === "Alice", "the title does not show the name typed");
        await sleep(600);
        t.picture(await tab.shot("title"), "the title");
        await tab.openPlayModes();
        await tab.tap("PlayLocalBtn");
        await tab.waitScene("GameScene", 30000);
        const early = await tab.playRound({ turns: 6, timeoutMs: 90000 });
        await sleep(800);
        t.picture(await tab.shot("table"), "the table");
        const moves = await tab.playRound({ timeoutMs: 200000 });
        t.check([...early, ...moves].some((m) => m.startsWith("play ")), "no card was played");
        t.picture(await tab.resultScreen(), "the result screen");
        t.check((await tab.turns()).length >= 4, "the page reported fewer than four turns");
    },

    // A tab and the desktop game in one private room: the desktop creates it, the tab types
    // its code. Both play to the result screen; the tables agree after every turn.
    "desktop-room": async (t) => {
        const server = await t.server();
        const codeFile = join(t.dir, "code.txt");
        const linkFile = join(t.dir, "link.txt");
        const doneFile = join(t.dir, "tab-done.txt");
        const script = [
            ...desktopToFriends("Dana"),
            "until CreateRoomBtn", "wait 0.4", "tap CreateRoomBtn",
            "until Players2", "wait 0.4", "tap Players2", "tap PlayersPlayBtn",
            "until-scene GameScene_2P",
            `save-text ${codeFile} Room Code:`,
            `save-text ${linkFile} http://`,
            "play-round 150 0.3",
            "wait 1.0",
            `shot ${join(t.dir, "desktop-result.png")}`,
            // Its turns are in its log; it waits for the tab before it goes.
            `until-file ${doneFile} 120`,
            "quit",
        ].join("\n") + "\n";
        const desktop = await t.desktop("dana", script, ["--seed", "7", "--server", server.ws]);
        const tab = await t.tab("bob");
        await tab.setProfile("Bob", 4);
        await tab.openPlayModes();
        await tab.tap("PlayFriendsBtn");
        await tab.tap("JoinRoomBtn");
        const code = (await until("the desktop's room code", () => existsSync(codeFile) && readFileSync(codeFile, "utf8").trim(), 60000)).trim();
        t.say(`room code ${code}`);
        t.check(/^[A-Z0-9]{4}2$/.test(code), `a room for two has a code like ABCD2, not ${code}`);
        await tab.tap("RoomCodeField");
        await until("the page's text field to take the keys", async () => (await tab.focused()) === "keys", 5000);
        await tab.type(code);
        await tab.tap("JoinConfirmBtn");
        await tab.waitScene("GameScene_2P", 30000);
        await tab.playRound({ turns: 4, timeoutMs: 60000 });
        await sleep(600);
        t.picture(await tab.shot("table"), "the tab's table");
        await tab.playRound({ timeoutMs: 150000 });
        t.picture(await tab.resultScreen({ interstitial: false }), "the tab's result screen");
        writeFileSync(doneFile + ".part", "done\n");
        renameSync(doneFile + ".part", doneFile);
        const status = await desktop.game.wait(30000);
        t.check(status === 0, `the desktop game ended with ${status}:\n${desktop.text().slice(-3000)}`);
        // The desktop's share dialog gives the link that opens the browser build in the room.
        // (The script keeps what follows the prefix.)
        const link = `http://${readFileSync(linkFile, "utf8").trim()}`;
        t.check(link === `${server.url}#join=${code}`, `the desktop's join link is ${link}`);
        t.picture(decodePng(readFileSync(join(t.dir, "desktop-result.png"))), "the desktop's result screen");
        sameTurns(t, "desktop and tab", desktop.turns(), await tab.turns());
    },

    // Two tabs choose PLAY with two seats at the same moment and meet at one table.
    "random-match": async (t) => {
        const [a, b] = await Promise.all([t.tab("ann"), t.tab("ben")]);
        await Promise.all([a.setProfile("Ann", 2), b.setProfile("Ben", 4)]);
        const toTable = async (tab) => {
            await tab.openPlayModes();
            await tab.tap("PlayOnlineBtn");
            await tab.tap("Players2");
            await tab.tap("PlayersPlayBtn", { settleMs: 100 });
            await tab.waitScene("GameScene_2P", 30000);
        };
        // The first makes the room, as a person a moment ahead would; the second finds it.
        await toTable(a);
        await sleep(1500);
        await toTable(b);
        // A table of their own: the other player's name at the table, and the same turns.
        await Promise.all([a.waitText("Ben", 30000), b.waitText("Ann", 30000)]);
        await Promise.all([a.playRound({ timeoutMs: 150000 }), b.playRound({ timeoutMs: 150000 })]);
        const [ra, rb] = await Promise.all([a.resultScreen(), b.resultScreen()]);
        t.picture(ra, "the first tab's result screen");
        t.picture(rb, "the second tab's result screen");
        sameTurns(t, "the two tabs", await a.turns(), await b.turns());
    },

    // The name, the coins and the sound setting survive a reload of the page.
    "reload": async (t) => {
        const tab = await t.tab("rita");
        await tab.setProfile("Rita", 2);
        await sleep(600);
        // A first launch's balance.
        const coins = await tab.waitText("10000", 10000);
        // Music off: the toggle's picture changes.
        const toggle = await tab.waitFor("BgToggle");
        const soundOn = await tab.shot("sound-on");
        await tab.tap("BgToggle", { settleMs: 0 });
        await sleep(700);
        const soundOff = await tab.shot("sound-off");
        t.check(cropDifference(soundOn, soundOff, toggle) > 30, "the music toggle did not change its picture");
        // Coins: the rewarded video, watched to its end, pays.
        await tab.tap("WatchVideoBtn", { settleMs: 0 });
        await tab.tap("AdRewardCollectBtn", { timeoutMs: 40000, settleMs: 600 });
        const earned = String(Number(coins) + 1000);
        await tab.waitText(earned, 10000);
        t.say(`coins ${coins} -> ${earned}`);
        await sleep(800);
        const beforeReload = await tab.shot("before-reload");
        await tab.reload();
        await tab.waitScene("TitleScene", 40000);
        // No first launch again: the title, not the profile screen.
        await tab.waitFor("PlayBtn", 20000);
        t.check(await tab.query("where ProfileDoneBtn") === null, "the profile screen came back after the reload");
        t.check(await tab.query("text Rita") === "Rita", "the name was lost in the reload");
        t.check(await tab.query(`text ${earned}`) === earned, `the balance is not ${earned} after the reload`);
        await sleep(800);
        const reloaded = await tab.shot("reloaded");
        t.picture(reloaded, "the title after the reload");
        const toggleAgain = await tab.waitFor("BgToggle");
        t.check(Math.abs(toggleAgain.x - toggle.x) < 2 && Math.abs(toggleAgain.y - toggle.y) < 2, "the toggle moved");
        t.check(cropDifference(beforeReload, reloaded, toggle) < 24, "the music toggle shows another picture after the reload");
        t.check(cropDifference(soundOn, reloaded, toggle) > 30, "the music is on again after the reload");
    },

    // A tab's private room; its share dialog's link, opened in another tab with an empty
    // profile, takes that tab into the room once it has a profile.
    "join-link": async (t) => {
        const server = await t.server();
        const host = await t.tab("hana");
        await host.setProfile("Hana", 1);
        await host.openPlayModes();
        await host.tap("PlayFriendsBtn");
        await host.tap("CreateRoomBtn");
        await host.tap("Players2");
        await host.tap("PlayersPlayBtn", { settleMs: 100 });
        await host.waitScene("GameScene_2P", 30000);
        const codeLine = await host.waitText("Room Code:", 30000);
        const code = codeLine.substring("Room Code:".length).trim();
        const link = await host.waitText("http://", 5000);
        t.say(`room ${code}, link ${link}`);
        t.check(link === `${server.url}#join=${code}`, `the share dialog's link is ${link}`);
        await sleep(600);
        t.picture(await host.shot("share"), "the share dialog");
        const guest = await t.tab("gus", { url: link });
        await guest.setProfile("Gus", 5, { toTitle: false });
        await guest.waitScene("GameScene_2P", 30000);
        await Promise.all([host.waitText("Gus", 30000), guest.waitText("Hana", 30000)]);
        await Promise.all([host.playRound({ turns: 6, timeoutMs: 60000 }), guest.playRound({ turns: 6, timeoutMs: 60000 })]);
        await sleep(600);
        t.picture(await guest.shot("table"), "the guest's table");
        sameTurns(t, "host and guest", await host.turns(), await guest.turns());
    },

    // A phone held sideways: 844 x 390, touch only. The on-screen keyboard (the page's
    // field) types the name, the table letterboxes, taps play a local round to its end.
    "phone": async (t) => {
        const tab = await t.tab("pia", { phone: true });
        await tab.page.evaluate(() => {
            window.kazPointers = [];
            window.kazTouches = 0;
            window.kazMice = 0;
            addEventListener("pointerdown", (e) => kazPointers.push(e.pointerType), true);
            addEventListener("touchstart", () => ++kazTouches, true);
            // A touch the page lets through would come again as a mouse's press.
            addEventListener("mousedown", () => ++kazMice, true);
        });
        await tab.setProfile("Pia", 5);
        await sleep(600);
        const title = await tab.shot("title");
        t.picture(title, "the title on the phone");
        await tab.openPlayModes();
        await tab.tap("PlayLocalBtn");
        await tab.waitScene("GameScene", 30000);
        await tab.playRound({ turns: 6, timeoutMs: 90000 });
        await sleep(800);
        const table = await tab.shot("table");
        // Letterboxed: the table's shape in the middle, bars of one colour at the sides.
        const tableWidth = table.height * TABLE_ASPECT;
        const bar = Math.floor((table.width - tableWidth) / 2);
        t.say(`picture ${table.width} x ${table.height}: bars of ${bar} px`);
        t.check(bar > 40, `the phone's table should leave bars at the sides (${bar})`);
        const left = figures(table, { x0: 0, y0: 0, x1: bar - 4, y1: table.height }, 16);
        const right = figures(table, { x0: table.width - bar + 4, y0: 0, x1: table.width, y1: table.height }, 16);
        t.say(`bars: left ${JSON.stringify(left)} right ${JSON.stringify(right)}`);
        t.check(left.colours <= 2 && left.spread < 2, "the left bar is not of one colour");
        t.check(right.colours <= 2 && right.spread < 2, "the right bar is not of one colour");
        t.check(colourDistance(left.mean, right.mean) < 4, "the bars differ");
        t.picture(table, "the phone's table", { x0: bar, y0: 0, x1: table.width - bar, y1: table.height });
        // The table's edge: the felt differs from the bar just inside it.
        const inside = meanColour(table, bar + 4, 0, bar + 12, table.height);
        t.check(colourDistance(inside, left.mean) > 6, "no edge between the bar and the table");
        // Every node tapped lies on the table, none in the bars.
        const pile = await tab.query("where DeckTapCard");
        if (pile) {
            const scale = table.width / 844;
            t.check(pile.x * scale > bar && pile.x * scale < table.width - bar, "the draw pile lies in a bar");
        }
        await tab.playRound({ timeoutMs: 200000 });
        t.picture(await tab.resultScreen(), "the phone's result screen");
        const pointers = await tab.page.evaluate(() => ({ kinds: [...new Set(kazPointers)], count: kazPointers.length, touches: kazTouches, mice: kazMice }));
        t.say(`pointers: ${JSON.stringify(pointers)}, taps ${tab.taps}`);
        t.check(pointers.touches >= tab.taps && pointers.kinds.length === 1 && pointers.kinds[0] === "touch",
            `only touches should reach the page: ${JSON.stringify(pointers)}`);
        t.check(pointers.mice === 0, `the touches came again as ${pointers.mice} mouse presses`);
    },
};

// Each case's longest run; the runner ends a case that takes longer.
export const budgets = {
    "local-round": 330000,
    "desktop-room": 300000,
    "random-match": 300000,
    "reload": 200000,
    "join-link": 200000,
    "phone": 330000,
};
