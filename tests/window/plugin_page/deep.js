// One request of each plug-in family with an argument nested 200,000 arrays deep, sent as text (the
// page's own JSON writer gives up long before). Each must be answered: refused with the command's usual
// text when the argument is the wrong kind, answered as usual when the command ignores it, and an event
// whose payload is that deep is still emitted and received with its depth. Reports "deep: N answered
// as expected", or each answer that differs.
'use strict';
(async function () {
  var DEPTH = 200000;
  var deep = '['.repeat(DEPTH) + ']'.repeat(DEPTH);
  var notString = function (key, command) {
    return [400, '"invalid args `' + key + '` for command `' + command + '`: missing or not a string"'];
  };
  var sameAsEver = function (text) { return [200, text]; };
  // [command, the deep argument's key, status and body of the answer]
  var requests = [
    ['plugin:event|listen', 'event', notString('event', 'listen')],
    ['plugin:event|emit', 'event', notString('event', 'emit')],
    ['plugin:event|emit', 'payload', sameAsEver('null')],
    ['plugin:event|unlisten', 'eventId', sameAsEver('null')],
    ['plugin:path|join', 'paths', [400, '"invalid args `paths` for command `join`: expected a list of strings"']],
    ['plugin:path|basename', 'path', notString('path', 'basename')],
    ['plugin:path|resolve_directory', 'directory', notString('directory', 'resolve_directory')],
    ['plugin:window|monitor_from_point', 'x',
     [400, '"invalid args `x` for command `monitor_from_point`: expected two numbers x and y"']],
    ['plugin:window|title', 'title', sameAsEver('"plugin-test"')],
    ['plugin:webview|webview_size', 'size', sameAsEver('{"height":800,"width":1220}')],
    ['plugin:app|name', 'name', sameAsEver('"plugin-test"')],
    ['plugin:resources|close', 'rid', sameAsEver('null')],
    ['plugin:dialog|message', 'message', notString('message', 'plugin:dialog|message')],
    ['plugin:opener|open_url', 'url', notString('url', 'plugin:opener|open_url')],
    ['plugin:opener|reveal_item_in_dir', 'path', notString('path', 'plugin:opener|reveal_item_in_dir')],
    ['plugin:menu|new', 'items', [400, '"plugin:menu|new is not supported on this platform"']],
    ['plugin:window|set_title', 'title', [400, '"Command plugin:window|set_title not allowed by ACL"']],
  ];
  // The deep payload is received as emitted, nested DEPTH arrays deep.
  var received = new Promise(function (done) {
    window.addEventListener('orvel:deep', function (event) {
      var depth = 0;
      for (var value = event.detail; Array.isArray(value); value = value[0]) depth++;
      done(depth);
    });
  });
  var failures = [];
  for (var i = 0; i < requests.length; i++) {
    var command = requests[i][0], key = requests[i][1], expected = requests[i][2];
    var body = key === 'event' ? '{"event":' + deep + '}' : '{"event":"deep","' + key + '":' + deep + '}';
    var got;
    try {
      var response = await fetch('ipc://localhost/' + encodeURIComponent(command),
        { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: body });
      got = [response.status, await response.text()];
    } catch (error) {
      got = ['not answered', String(error)];
    }
    if (JSON.stringify(got) !== JSON.stringify(expected))
      failures.push(command + ' with a deep ' + key + ': ' + JSON.stringify(got));
  }
  var depth = await Promise.race([received, window.test.pause(10000).then(function () { return 'none'; })]);
  if (depth !== DEPTH) failures.push('the deep event: depth ' + depth);
  // Answered one after another: the window still answers the next request.
  var title = await window.test.call('plugin:window|title', {});
  if (title.ok !== 'plugin-test') failures.push('afterwards: ' + JSON.stringify(title));
  await window.test.report('deep: ' + requests.length + ' requests' +
    (failures.length ? ', failures:\n' + failures.join('\n') : ' answered as expected'));
})();
