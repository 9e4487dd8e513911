// The page's Notification object inside the desktop window: notifications go to the desktop
// notification service through the host, and permission is the host's answer.
(function () {
  "use strict";
  var bridge = window.__VEXO_IPC__;
  if (!bridge) return;
  var state = "default";

  function refresh() {
    return bridge.invoke("plugin:notification|is_permission_granted").then(function (granted) {
      state = granted === true ? "granted" : state === "denied" ? "denied" : "default";
      return state;
    });
  }

  function VexoNotification(title, options) {
    if (!(this instanceof VexoNotification)) throw new TypeError("Notification must be constructed with new");
    options = options || {};
    this.title = String(title);
    this.body = options.body === undefined ? "" : String(options.body);
    this.onclick = null;
    this.onclose = null;
    this.onerror = null;
    this.onshow = null;
    var self = this;
    bridge.invoke("plugin:notification|notify", { title: this.title, body: this.body }).then(
      function () {
        if (typeof self.onshow === "function") self.onshow();
      },
      function () {
        if (typeof self.onerror === "function") self.onerror();
      },
    );
  }
  VexoNotification.prototype.close = function () {};
  Object.defineProperty(VexoNotification, "permission", {
    get: function () {
      return state;
    },
  });
  VexoNotification.requestPermission = function (callback) {
    var answer = bridge.invoke("plugin:notification|request_permission").then(function (result) {
      state = result === "granted" ? "granted" : result === "denied" ? "denied" : "default";
      return state;
    });
    if (typeof callback === "function") answer.then(callback);
    return answer;
  };

  Object.defineProperty(window, "Notification", { value: VexoNotification, configurable: true, writable: true });
  refresh().catch(function () {});
})();
