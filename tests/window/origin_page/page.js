// The page itself reports what its sandboxed frame saw, through the bridge from the page origin.
window.addEventListener('message', function (event) {
  window.__ORVEL_BRIDGE__.invoke('report', { probe: String(event.data) });
});
