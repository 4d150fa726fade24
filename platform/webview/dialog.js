// The dialog plug-in's page script: alert and confirm go to the native dialogs.
// alert sends its message and returns at once; confirm returns the promise of its call.
(function () {
  'use strict';
  var bridge = window.__ORVEL_BRIDGE__;
  if (!bridge) return;
  window.alert = function (message) {
    bridge.invoke('plugin:dialog|message', { message: String(message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return bridge.invoke('plugin:dialog|confirm', { message: String(message) });
  };
})();
