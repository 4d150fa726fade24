// The command bridge of the page, injected by the shell before the page's own script.
// window.__ORVEL_BRIDGE__.invoke(command, args, options) POSTs one command to the native side and
// returns a promise: resolved with the parsed JSON result (status 200), rejected with the parsed
// error value (status 400: a string or a {kind, message} object) or with a text for anything else.
// The custom scheme ipc:// is tried first; where the web view cannot fetch it, the call is sent once
// more to the HTTP form of the same address. `options.headers`, when given, are added to the request.
// Plain ES2020, no dependencies.
(function () {
  'use strict';

  var SCHEME_BASE = 'ipc://localhost/';
  var HTTP_BASE = 'http://ipc.localhost/';

  function requestFor(args, options) {
    var headers = {};
    var extra = options && options.headers;
    if (extra) {
      Object.keys(extra).forEach(function (name) {
        headers[name] = extra[name];
      });
    }
    var body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      headers['Content-Type'] = 'application/octet-stream';
      body = args;
    } else {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(args === undefined ? {} : args);
    }
    return { method: 'POST', headers: headers, body: body };
  }

  async function answerOf(command, response) {
    var text = await response.text();
    if (response.status !== 200 && response.status !== 400) {
      throw 'IPC call ' + command + ' failed with status ' + response.status + (text ? ': ' + text : '');
    }
    var value;
    try {
      value = JSON.parse(text);
    } catch (_) {
      throw 'IPC call ' + command + ' answered with status ' + response.status + ' and a body that is not JSON';
    }
    if (response.status === 400) throw value;
    return value;
  }

  async function invoke(command, args, options) {
    var path = encodeURIComponent(String(command));
    var request = requestFor(args, options);
    var response;
    try {
      response = await fetch(SCHEME_BASE + path, request);
    } catch (_) {
      try {
        response = await fetch(HTTP_BASE + path, request);
      } catch (error) {
        throw 'IPC call ' + command + ' could not be sent: ' + (error && error.message ? error.message : String(error));
      }
    }
    return answerOf(command, response);
  }

  window.__ORVEL_BRIDGE__ = { invoke: invoke };
})();
