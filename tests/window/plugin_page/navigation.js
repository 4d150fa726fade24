// Two things must leave the page where it is: things dropped onto the window (tests/window/drop_file
// drops a file and a link; each arrives as the framework's drag-drop event, reported with its paths)
// and the page's own attempts to leave its origin (a file, then an http address). The test reads the
// web view's address from each report.
'use strict';
(async function () {
  var t = window.test;
  var drops = 0;
  var bothDropped = new Promise(function (done) {
    window.addEventListener('orvel:drag-drop', function (event) {
      t.report('dropped ' + JSON.stringify(event.detail));
      if (++drops === 2) done();
    });
  });
  await t.report('ready for drops');
  await bothDropped;
  var targets = ['file:///etc/hostname', 'http://example.invalid/'];
  for (var i = 0; i < targets.length; i++) {
    location.href = targets[i];
    await t.pause(1000);
    await t.report('still here after ' + targets[i]);
  }
})();
