// Runs the injected page script against a stand-in for WebKit's script
// message handler and checks what a page sees of window.__QUORVIL_BRIDGE__.
//   node page_bridge_test.mjs <path to page_bridge.js>
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const source = readFileSync(process.argv[2], "utf8");

// A page with the "quorvil" handler; `backend` answers each posted call.
function makePage(backend) {
  const posted = [];
  const window = {
    webkit: {
      messageHandlers: {
        quorvil: {
          postMessage(text) {
            const call = JSON.parse(text);
            posted.push(call);
            return Promise.resolve(JSON.stringify(backend(call)));
          },
        },
      },
    },
  };
  const context = vm.createContext({ window, console });
  vm.runInContext(source, context);
  return { window, posted, bridge: window.__QUORVIL_BRIDGE__, rerun: () => vm.runInContext(source, context) };
}

// Values made in the page's realm, compared by content.
const plain = (value) => JSON.parse(JSON.stringify(value));

const cases = [];
const test = (name, fn) => cases.push([name, fn]);

test("invoke resolves with the value and rejects with the error text", async () => {
  const page = makePage(({ cmd, args }) =>
    cmd === "get_reminder_state" ? { ok: true, value: { water_enabled: true } } : { ok: false, error: `command ${cmd} not found` });
  assert.deepEqual(plain(await page.bridge.invoke("get_reminder_state")), { water_enabled: true });
  assert.deepEqual(page.posted[0], { cmd: "get_reminder_state", args: {} });
  await assert.rejects(page.bridge.invoke("nope", { a: 1 }), (error) => error === "command nope not found");
  assert.deepEqual(page.posted[1].args, { a: 1 });
  await assert.rejects(page.bridge.invoke(42), (error) => typeof error === "string");
});

test("a handler failure in the webview becomes a string rejection", async () => {
  const page = makePage(() => ({ ok: true, value: null }));
  page.window.webkit.messageHandlers.quorvil.postMessage = () => Promise.reject(new Error("handler gone"));
  await assert.rejects(page.bridge.invoke("x"), (error) => error === "handler gone");
});

test("channels travel as references and receive messages in order until closed", async () => {
  const page = makePage(() => ({ ok: true, value: null }));
  const seen = [];
  const channel = page.bridge.channel((m) => seen.push(m));
  await page.bridge.invoke("plugin:updater|download_and_install", { rid: 1, onEvent: channel });
  assert.deepEqual(page.posted[0].args.onEvent, { __quorvil_channel__: channel.id });
  for (const n of [1, 2, 3]) page.bridge.__deliver(channel.id, { event: "Progress", data: { chunkLength: n } });
  assert.deepEqual(seen.map((m) => m.data.chunkLength), [1, 2, 3]);
  channel.close();
  page.bridge.__deliver(channel.id, { event: "Finished" });
  assert.equal(seen.length, 3);
  // Delivery to an unknown channel, or a throwing handler, harms nothing.
  page.bridge.__deliver(999, {});
  const failing = page.bridge.channel(() => { throw new Error("boom"); });
  const quiet = console.error;
  console.error = () => {};
  page.bridge.__deliver(failing.id, {});
  console.error = quiet;
});

test("listen and unlisten go through plugin:event with the listener's channel", async () => {
  let nextId = 7;
  const page = makePage(({ cmd }) => ({ ok: true, value: cmd === "plugin:event|listen" ? nextId++ : null }));
  const events = [];
  const id = await page.bridge.listen("reminder:water", (e) => events.push(e));
  assert.equal(id, 7);
  const listenCall = page.posted[0];
  assert.equal(listenCall.cmd, "plugin:event|listen");
  assert.equal(listenCall.args.event, "reminder:water");
  const channelId = listenCall.args.handler.__quorvil_channel__;
  page.bridge.__deliver(channelId, { event: "reminder:water", id: 7, payload: "water" });
  assert.deepEqual(events, [{ event: "reminder:water", id: 7, payload: "water" }]);

  await page.bridge.unlisten(id);
  assert.deepEqual(page.posted[1], { cmd: "plugin:event|unlisten", args: { event: "reminder:water", eventId: 7 } });
  page.bridge.__deliver(channelId, { event: "reminder:water", id: 7, payload: "water" });
  assert.equal(events.length, 1);
  await page.bridge.unlisten(id); // a second unlisten asks nothing of the back end
  assert.equal(page.posted.length, 2);
});

test("a rejected listen rejects with the error text", async () => {
  const page = makePage(() => ({ ok: false, error: "event.listen not allowed" }));
  await assert.rejects(page.bridge.listen("reminder:water", () => {}), (e) => e === "event.listen not allowed");
});

test("the bridge is frozen and injected once", () => {
  const page = makePage(() => ({ ok: true, value: null }));
  const first = page.bridge;
  page.rerun();
  assert.equal(page.window.__QUORVIL_BRIDGE__, first);
  assert.ok(Object.isFrozen(first));
  assert.deepEqual(plain(Object.keys(first).sort()), ["channel", "invoke", "listen", "unlisten"]);
});

test("without the message handler no bridge is defined", () => {
  const context = vm.createContext({ window: {} });
  vm.runInContext(source, context);
  assert.equal(context.window.__QUORVIL_BRIDGE__, undefined);
});

let failed = 0;
for (const [name, fn] of cases) {
  try {
    await fn();
    console.log(`ok - ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`not ok - ${name}\n${error.stack}`);
  }
}
process.exit(failed ? 1 : 0);
