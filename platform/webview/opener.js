// The link opener's page script: clicks on http, https, mailto and tel links that would open a new
// window go to the desktop's default application instead of the web view.
(function () {
  'use strict';
  var bridge = window.__ORVEL_BRIDGE__;
  if (!bridge) return;
  var SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].nodeName === 'A') { anchor = path[i]; break; }
    }
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(anchor.href); } catch (_) { return; }
    if (SCHEMES.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    bridge.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();
