// Every plug-in command that the permission set allows, once with good arguments and once with wrong
// ones, each answer compared whole; then commands outside the set. Reports "plugins: N answers as
// expected", or each answer that differs.
'use strict';
(async function () {
  var t = window.test;
  var env = (await t.call('environment', {})).ok;
  var WRONG = { path: 5, paths: 'a', event: 7, url: [], directory: null, x: 'a', y: {}, message: false };
  var ok = function (value) { return { ok: value }; };
  var err = function (value) { return { err: value }; };
  var invalid = function (key, command, detail) {
    return err('invalid args `' + key + '` for command `' + command + '`: ' + detail);
  };
  var notString = function (key, command) { return invalid(key, command, 'missing or not a string'); };
  var unsupported = function (command) { return err(command + ' is not supported on this platform'); };

  var size = { height: 800, width: 1220 };
  var monitor = {
    name: 'screen', position: { x: 0, y: 0 }, scaleFactor: 1, size: { height: 900, width: 1400 },
    workArea: { position: { x: 0, y: 0 }, size: { height: 900, width: 1400 } },
  };
  // [command, good arguments, its answer, wrong arguments, their answer, and optionally a command of
  // the test to run first]. Commands without arguments ignore what they get, so their wrong arguments
  // give the same answer.
  var same = 'same';
  var cases = [
    ['app|name', {}, ok('plugin-test'), WRONG, same],
    ['app|version', {}, ok('0.1.0'), WRONG, same],
    ['app|identifier', {}, ok('com.orvel.developer.plugintest'), WRONG, same],
    ['app|framework_version', {}, ok(env.webkit), WRONG, same],
    ['app|bundle_type', {}, ok(null), WRONG, same],
    ['app|supports_multiple_windows', {}, ok(true), WRONG, same],
    ['app|register_listener', { event: 'x', handler: 1 }, ok(null), WRONG, same],
    ['app|remove_listener', { event: 'x', id: 1 }, ok(null), WRONG, same],

    ['event|listen', { event: 'ping', target: { kind: 'Any' }, handler: 1 }, ok(1), WRONG,
     notString('event', 'listen')],
    ['event|unlisten', { event: 'ping', eventId: 1 }, ok(null), WRONG, same],
    ['event|emit', { event: 'ping', payload: { n: 1 } }, ok(null), WRONG, notString('event', 'emit')],
    ['event|emit_to', { target: { kind: 'Any' }, event: 'ping', payload: { n: 2 } }, ok(null), WRONG,
     notString('event', 'emit_to')],

    ['path|join', { paths: ['a', 'b/', '../c', 'd.json'] }, ok('a/c/d.json'), WRONG,
     invalid('paths', 'join', 'expected a list of strings')],
    ['path|join', { paths: ['a', 5] }, invalid('paths', 'join', 'expected a list of strings'), null, null],
    ['path|resolve', { paths: ['x', '/abs', 'y'] }, ok('/abs/y'), WRONG,
     invalid('paths', 'resolve', 'expected a list of strings')],
    ['path|resolve', { paths: ['x'] }, ok(env.cwd + '/x'), null, null],
    ['path|basename', { path: '/a/b.tar.gz' }, ok('b.tar.gz'), WRONG, notString('path', 'basename')],
    ['path|dirname', { path: '/a/b.tar.gz' }, ok('/a'), WRONG, notString('path', 'dirname')],
    ['path|extname', { path: '/a/b.tar.gz' }, ok('gz'), WRONG, notString('path', 'extname')],
    ['path|basename', new Uint8Array([1, 2]), notString('path', 'basename'), null, null],
    ['path|is_absolute', { path: 'a/b' }, ok(false), WRONG, notString('path', 'is_absolute')],
    ['path|normalize', { path: '/a/./b/../c/' }, ok('/a/c/'), WRONG, notString('path', 'normalize')],
    ['path|resolve_directory', { directory: 'home', path: 'x' }, ok(env.home + '/x'), WRONG,
     notString('directory', 'resolve_directory')],
    ['path|resolve_directory', { directory: 'appConfig' }, ok(env.config + '/com.orvel.developer.plugintest'),
     { directory: 'nowhere' }, err('unknown path: the directory nowhere has no place on this platform')],
    ['path|resolve_directory', { directory: 'cache' }, ok(env.cache), { directory: 'document' },
     err('unknown path: the directory document has no place on this platform')],

    ['resources|close', { rid: 1 }, ok(null), WRONG, same],

    ['webview|get_all_webviews', {}, ok([{ label: 'main', windowLabel: 'main' }]), WRONG, same],
    ['webview|webview_position', {}, ok({ x: 0, y: 0 }), WRONG, same],
    ['webview|webview_size', {}, ok(size), WRONG, same],
    ['webview|internal_toggle_devtools', {}, ok(null), WRONG, same],

    ['window|title', {}, ok('plugin-test'), WRONG, same],
    ['window|inner_size', {}, ok(size), WRONG, same],
    ['window|outer_size', {}, ok(size), WRONG, same],
    ['window|inner_position', {}, ok({ x: 90, y: 50 }), WRONG, same],
    ['window|outer_position', {}, ok({ x: 90, y: 50 }), WRONG, same],
    ['window|scale_factor', {}, ok(1), WRONG, same],
    ['window|is_maximized', {}, ok(false), WRONG, same],
    ['window|is_minimized', {}, ok(false), WRONG, same],
    ['window|is_fullscreen', {}, ok(false), WRONG, same],
    ['window|is_always_on_top', {}, ok(false), WRONG, same],
    // Without a window manager the window under the pointer has the focus.
    ['window|is_focused', {}, ok(true), WRONG, same],
    ['window|is_decorated', {}, ok(true), WRONG, same],
    ['window|is_resizable', {}, ok(true), WRONG, same],
    ['window|is_maximizable', {}, ok(true), WRONG, same],
    ['window|is_minimizable', {}, ok(true), WRONG, same],
    ['window|is_closable', {}, ok(true), WRONG, same],
    ['window|is_visible', {}, ok(true), WRONG, same],
    ['window|is_enabled', {}, ok(true), WRONG, same],
    ['window|theme', {}, ok('light'), WRONG, same],
    ['window|get_all_windows', {}, ok(['main']), WRONG, same],
    ['window|current_monitor', {}, ok(monitor), WRONG, same],
    ['window|primary_monitor', {}, ok(monitor), WRONG, same],
    ['window|available_monitors', {}, ok([monitor]), WRONG, same],
    ['window|monitor_from_point', { x: 100, y: 100 }, ok(monitor), WRONG,
     invalid('x', 'monitor_from_point', 'expected two numbers x and y')],
    ['window|monitor_from_point', { x: 1e300, y: 0 },
     invalid('x', 'monitor_from_point', 'expected two numbers x and y'), null, null],
    ['window|cursor_position', {}, ok({ x: 700, y: 450 }), WRONG, same],
    ['window|activity_name', {}, ok(null), WRONG, same],
    ['window|scene_identifier', {}, ok(null), WRONG, same],
    // Without a window manager the request to maximise has no effect.
    ['window|internal_toggle_maximize', {}, ok(null), WRONG, same],

    ['opener|open_url', { url: 'file:///etc/passwd' }, err('Not allowed to open url file:///etc/passwd'), WRONG,
     notString('url', 'plugin:opener|open_url')],
    ['opener|open_url', { url: 'HTTP://example.org/' }, err('Not allowed to open url HTTP://example.org/'),
     null, null],
    ['opener|reveal_item_in_dir', { path: env.home + '/missing' },
     err('failed to reveal ' + env.home + '/missing: no such file or folder'), WRONG,
     notString('path', 'plugin:opener|reveal_item_in_dir')],

    ['dialog|message', null, null, WRONG, notString('message', 'plugin:dialog|message')],

    // The event's value arrives as it was emitted: a member named __proto__ is the detail's own.
    ['event|emit', JSON.parse('{"event":"ping","payload":{"__proto__":{"n":3}}}'), ok(null), null, null],
    // After the test program has removed its working folder (the sixth column: a command of the test
    // run first), there is nothing to resolve against.
    ['path|resolve', { paths: ['x'] },
     err('failed to resolve the paths: the working folder cannot be read: No such file or directory'), null, null,
     'remove_working_folder'],

    ['window|set_title', { title: 'x' }, err('Command plugin:window|set_title not allowed by ACL'), null, null],
    ['opener|open_path', { path: '/' }, err('Command plugin:opener|open_path not allowed by ACL'), null, null],
    ['dialog|confirm', { message: 'x' }, err('Command plugin:dialog|confirm not allowed by ACL'), null, null],
    ['app|app_hide', {}, err('Command plugin:app|app_hide not allowed by ACL'), null, null],
  ];
  // Allowed, but not offered on this platform.
  var unoffered = {
    image: ['from_bytes', 'from_path', 'new', 'rgba', 'size'],
    menu: ['append', 'create_default', 'get', 'insert', 'is_checked', 'is_enabled', 'items', 'new', 'popup',
      'prepend', 'remove', 'remove_at', 'set_accelerator', 'set_as_app_menu', 'set_as_help_menu_for_nsapp',
      'set_as_window_menu', 'set_as_windows_menu_for_nsapp', 'set_checked', 'set_enabled', 'set_icon',
      'set_text', 'text'],
    tray: ['get_by_id', 'new', 'remove_by_id', 'set_icon', 'set_icon_as_template', 'set_icon_with_as_template',
      'set_menu', 'set_show_menu_on_left_click', 'set_temp_dir_path', 'set_title', 'set_tooltip', 'set_visible'],
  };
  Object.keys(unoffered).forEach(function (plugin) {
    unoffered[plugin].forEach(function (name) {
      var command = plugin + '|' + name;
      cases.push([command, { rid: 1 }, unsupported('plugin:' + command), WRONG, same]);
    });
  });

  var events = [];
  window.addEventListener('orvel:ping', function (event) { events.push(event.detail); });

  var failures = [];
  var answers = 0;
  var allowed = {}, refused = {};
  async function check(command, args, expected) {
    var answer = await t.call(command, args);
    answers++;
    if (JSON.stringify(answer) !== JSON.stringify(expected))
      failures.push(command + ' ' + JSON.stringify(args) + ': ' + JSON.stringify(answer) +
        ', expected ' + JSON.stringify(expected));
  }
  for (var i = 0; i < cases.length; i++) {
    var c = cases[i], command = 'plugin:' + c[0];
    var refusal = c[2] && /not allowed by ACL$/.test(c[2].err);
    (refusal ? refused : allowed)[command] = true;
    if (c[5]) await t.call(c[5], {});
    if (c[1] !== null) await check(command, c[1], c[2]);
    if (c[3] !== null) await check(command, c[3], c[4] === same ? c[2] : c[4]);
  }
  if (JSON.stringify(events) !== '[{"n":1},{"n":2},{"__proto__":{"n":3}}]')
    failures.push('ping events: ' + JSON.stringify(events));

  // The dialogs wait for the operator: each is answered through the test's "dismiss" once it is open.
  async function dialog(command, args, dismissal, expected) {
    allowed[command] = true;
    var answer = t.call(command, args);
    while ((await t.call('dismiss', dismissal)).err === 'no dialog') await t.pause(100);
    answers++;
    var got = await answer;
    if (JSON.stringify(got) !== JSON.stringify(expected))
      failures.push(command + ': ' + JSON.stringify(got) + ', expected ' + JSON.stringify(expected));
  }
  // Chosen files are not tried: the file chooser settles its folder on its own time.
  await dialog('plugin:dialog|message', { message: 'Hello', title: 'T', kind: 'warning' }, { response: 'ok' },
    ok('Ok'));
  await dialog('plugin:dialog|message', { message: 'Hello' }, { response: 'close' }, ok('Cancel'));
  await dialog('plugin:dialog|open', { title: 'Pick', multiple: true, directory: 1 }, { response: 'cancel' },
    ok(null));
  await dialog('plugin:dialog|save', { defaultPath: env.home, title: 5 }, { response: 'cancel' }, ok(null));
  // Start paths whose kind cannot be looked up: a name longer than the system allows, a loop of links
  // (plugin_test.sh makes home/loop a link to itself).
  await dialog('plugin:dialog|save', { defaultPath: '/' + 'a'.repeat(5000) }, { response: 'cancel' }, ok(null));
  await dialog('plugin:dialog|save', { defaultPath: env.home + '/loop' }, { response: 'cancel' }, ok(null));

  // A fault in a command is answered, and the window goes on.
  answers++;
  var fault = await t.call('fail', {});
  if (JSON.stringify(fault) !== JSON.stringify(err('internal error while answering ipc://localhost/fail: a failure of the test')))
    failures.push('fail: ' + JSON.stringify(fault));

  await t.report('plugins: ' + Object.keys(allowed).length + ' allowed commands and ' +
    Object.keys(refused).length + ' refused, ' + answers + ' answers' +
    (failures.length ? ', failures:\n' + failures.join('\n') : ' as expected'));
})();
