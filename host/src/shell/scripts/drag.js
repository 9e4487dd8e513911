// Window dragging from page regions marked with the drag-region attribute. A press walks up
// from the pressed element: a clickable element without the attribute ends the walk with no
// drag; "false" ends it with no drag; "deep" drags; an empty value or "true" drags only when
// it sits on the pressed element itself; elements without the attribute are passed over.
(function () {
  "use strict";
  var ATTRIBUTE = "data-vexo-drag-region";
  var CLICKABLE_TAGS = ["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"];
  var CLICKABLE_ROLES = ["button", "link", "menuitem", "tab", "checkbox", "radio", "switch", "option"];

  function clickable(element) {
    if (CLICKABLE_TAGS.indexOf(element.tagName.toUpperCase()) !== -1) return true;
    var editable = element.getAttribute("contenteditable");
    if (editable !== null && editable.toLowerCase() !== "false") return true;
    var tabindex = element.getAttribute("tabindex");
    if (tabindex !== null && tabindex !== "-1") return true;
    var role = element.getAttribute("role");
    return role !== null && CLICKABLE_ROLES.indexOf(role.toLowerCase()) !== -1;
  }

  function dragRegion(target) {
    for (var element = target; element && element.nodeType === 1; element = element.parentElement) {
      var value = element.getAttribute(ATTRIBUTE);
      if (value === null) {
        if (clickable(element)) return false;
        continue;
      }
      if (value === "deep") return true;
      if (value === "" || value === "true") return element === target;
      return false;
    }
    return false;
  }

  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    var target = event.target;
    if (!target || target.nodeType !== 1 || !dragRegion(target)) return;
    event.preventDefault();
    event.stopPropagation();
    var bridge = window.__VEXO_IPC__;
    if (!bridge) return;
    var command = event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    bridge.invoke(command).catch(function () {});
  });
})();
