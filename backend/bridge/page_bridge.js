// Injected at document start into the app's own pages: window.__QUORVIL_BRIDGE__.
// Calls travel as one JSON text through the "quorvil" script message handler,
// whose reply resolves the call's promise; channel messages and events come
// back through __deliver, in the order the back end sent them.
(function () {
  "use strict";
  if (window.__QUORVIL_BRIDGE__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvil;
  if (!handler) return;

  var CHANNEL_KEY = "__quorvil_channel__";
  var channels = new Map();
  var nextChannelId = 1;

  function invoke(cmd, args) {
    if (typeof cmd !== "string") return Promise.reject("command name must be a string");
    var text;
    try {
      text = JSON.stringify({ cmd: cmd, args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject("arguments cannot be sent: " + String(error));
    }
    return handler.postMessage(text).then(
      function (reply) {
        var outcome = JSON.parse(reply);
        if (outcome.ok) return outcome.value;
        throw outcome.error;
      },
      function (error) {
        throw error && error.message ? error.message : String(error);
      }
    );
  }

  function channel(onMessage) {
    var id = nextChannelId++;
    channels.set(id, typeof onMessage === "function" ? onMessage : function () {});
    var ref = {};
    ref[CHANNEL_KEY] = id;
    return {
      id: id,
      toJSON: function () { return ref; },
      close: function () { channels.delete(id); }
    };
  }

  var listeners = new Map();

  function listen(event, handlerFn) {
    var ch = channel(function (message) { handlerFn(message); });
    return invoke("plugin:event|listen", { event: event, handler: ch }).then(
      function (id) {
        listeners.set(id, { event: event, channel: ch });
        return id;
      },
      function (error) {
        ch.close();
        throw error;
      }
    );
  }

  function unlisten(id) {
    var entry = listeners.get(id);
    if (!entry) return Promise.resolve();
    listeners.delete(id);
    entry.channel.close();
    return invoke("plugin:event|unlisten", { event: entry.event, eventId: id }).then(function () {});
  }

  function deliver(id, message) {
    var fn = channels.get(id);
    if (!fn) return;
    try {
      fn(message);
    } catch (error) {
      console.error("Error in channel handler:", error);
    }
  }

  var bridge = { invoke: invoke, channel: channel, listen: listen, unlisten: unlisten };
  Object.defineProperty(bridge, "__deliver", { value: deliver });
  Object.freeze(bridge);
  Object.defineProperty(window, "__QUORVIL_BRIDGE__", { value: bridge });
})();
