// Shared by the test pages: call a command and keep its answer as {ok} or {err}; report a line.
'use strict';
window.test = {
  call: function (command, args) {
    return window.__ORVEL_BRIDGE__.invoke(command, args).then(
      function (value) { return { ok: value }; },
      function (error) { return { err: error }; });
  },
  report: function (text) { return window.__ORVEL_BRIDGE__.invoke('report', { text: String(text) }); },
  pause: function (ms) { return new Promise(function (done) { setTimeout(done, ms); }); },
};
