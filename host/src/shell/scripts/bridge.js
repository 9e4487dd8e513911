// The page's command bridge, injected at document start into the main frame of the app
// origin. The host put the launch values on the page just before this script runs.
(function () {
  "use strict";
  var launch = window.__VEXO_LAUNCH__;
  try {
    delete window.__VEXO_LAUNCH__;
  } catch (e) {}
  if (!launch || window.__VEXO_IPC__) return;

  // The web-process extension's functions (large bytes, posted calls), on the app's main frame
  // only; taken off the page like the launch values. Without them every call keeps to the ipc
  // scheme.
  var shared = window.__VEXO_SHARED__;
  try {
    delete window.__VEXO_SHARED__;
  } catch (e) {}
  var sharedFrom = Number(launch.sharedFrom) || 0;
  if (!shared || !(sharedFrom > 0)) shared = null;
  var TICKET_TYPE = "application/vnd.vexo.shared-ticket";
  // Calls whose arguments go in a message of the extension's instead of a scheme request: the
  // socket's writes, one for every message sent, the next of which waits for this one's
  // acknowledgement. The message skips the engine's request and response objects and its
  // loader, about 40 % of a call's cost and time; every write and close of a socket goes the
  // same way, so their order is kept.
  var POSTED = { ws_send: true, ws_close: true };

  var key = launch.key;
  // Names this document to the host: messages meant for an earlier document of the same
  // window never reach this one.
  var page = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var channels = new Map();
  var nextChannel = 1;

  function Channel(onMessage) {
    if (!(this instanceof Channel)) throw new TypeError("Channel must be constructed with new");
    var id = nextChannel++;
    Object.defineProperty(this, "id", { value: id, enumerable: true });
    this.onmessage = typeof onMessage === "function" ? onMessage : function () {};
    channels.set(id, this);
  }
  // Inside the arguments a channel travels as its id.
  Channel.prototype.toJSON = function () {
    return "__CHANNEL__:" + this.id;
  };

  function deliver(pageName, id, text) {
    if (pageName !== page) return;
    var channel = channels.get(id);
    if (!channel) return;
    var message;
    try {
      message = JSON.parse(text);
    } catch (e) {
      message = text;
    }
    try {
      channel.onmessage(message);
    } catch (error) {
      setTimeout(function () {
        throw error;
      });
    }
  }

  function isBytes(value) {
    return value instanceof Uint8Array || value instanceof ArrayBuffer;
  }

  function asText(error) {
    throw String(error && error.message ? error.message : error);
  }

  // An answer as the extension hands it over: the status, the content type, and the payload
  // (an ArrayBuffer for bytes, else the text), read as a scheme answer would be.
  function settle(status, type, payload) {
    if (!(status >= 200 && status <= 299)) throw String(payload);
    if (type.indexOf("application/json") === 0) return JSON.parse(payload);
    return payload;
  }

  function crossShared(send) {
    return new Promise(function (resolve, reject) {
      send(function (status, type, payload) {
        try {
          resolve(settle(status, type, payload));
        } catch (error) {
          reject(error);
        }
      });
    }).catch(asText);
  }

  function invoke(command, args, options) {
    var headers = { "x-vexo-key": key, "x-vexo-page": page };
    var extra = options && options.headers;
    if (extra) {
      Object.keys(extra).forEach(function (name) {
        var lower = name.toLowerCase();
        if (lower !== "x-vexo-key" && lower !== "x-vexo-page") headers[lower] = String(extra[name]);
      });
    }
    var body;
    if (shared && POSTED[command] === true && !isBytes(args)) {
      headers["content-type"] = "application/json";
      var posted = JSON.stringify(args === undefined || args === null ? {} : args);
      var postHeaders = JSON.stringify(headers);
      return crossShared(function (done) {
        shared.post(String(command), postHeaders, posted, done);
      });
    }
    if (shared && isBytes(args) && args.byteLength >= sharedFrom) {
      // A large body crosses as shared memory, never through the engine's request.
      headers["content-type"] = "application/octet-stream";
      var text = JSON.stringify(headers);
      return crossShared(function (done) {
        shared.call(String(command), text, args, done);
      });
    }
    // A large byte answer can then come back the same way.
    if (shared) headers["x-vexo-shared"] = "1";
    if (isBytes(args)) {
      headers["content-type"] = "application/octet-stream";
      // The engine does not hand the host a body's length; with it the host makes room once.
      headers["x-vexo-body-length"] = String(args.byteLength);
      body = args;
    } else {
      headers["content-type"] = "application/json";
      body = JSON.stringify(args === undefined || args === null ? {} : args);
    }
    // The page's own fetch, looked up at call time: the key guards the host against other
    // documents, not against this page's own code.
    return window
      .fetch("ipc://localhost/" + encodeURIComponent(command), {
        method: "POST",
        body: body,
        headers: headers,
      })
      .then(
        function (response) {
          var type = response.headers.get("content-type") || "";
          if (!response.ok) {
            return response.text().then(function (text) {
              throw text;
            });
          }
          if (type.indexOf("application/json") === 0) return response.json();
          if (shared && type.indexOf(TICKET_TYPE) === 0) {
            return response.text().then(function (ticket) {
              return crossShared(function (done) {
                shared.take(JSON.stringify(headers), ticket, done);
              });
            });
          }
          return response.arrayBuffer();
        },
        asText,
      );
  }

  function listen(event, handler) {
    var channel = new Channel(function (message) {
      handler(message);
    });
    return invoke("plugin:event|listen", { event: event, handler: channel }).then(function (id) {
      return function () {
        channels.delete(channel.id);
        return invoke("plugin:event|unlisten", { event: event, eventId: id });
      };
    });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: event, payload: payload });
  }

  var bridge = Object.freeze({
    invoke: invoke,
    Channel: Channel,
    listen: listen,
    emit: emit,
    os: Object.freeze(launch.os || {}),
  });
  Object.defineProperty(window, "__VEXO_IPC__", { value: bridge, enumerable: false });
  // Where the host delivers channel and event messages, on the page's script thread.
  Object.defineProperty(window, "__VEXO_IPC_DELIVER__", { value: deliver, enumerable: false });
})();
