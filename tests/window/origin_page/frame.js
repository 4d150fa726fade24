// A sandboxed frame has an opaque origin: its bridge requests carry "Origin: null".
fetch('ipc://localhost/probe', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' })
  .then(function (response) { parent.postMessage('status ' + response.status, '*'); })
  .catch(function (error) { parent.postMessage('failed ' + error, '*'); });
