// Page set-up, run before the game starts (main thread only; the thread workers load this file
// too and skip it).
//   - The command line comes from the address: index.html?args=--scene%20ShowroomRender
//     (space-separated runner flags), after the page's own --data-dir and --content.
//   - The data folder /data is an IndexedDB file system: read back before main runs, written
//     back after each save (Module.runnerPersist, called by the game), so progress survives a
//     reload.
//   - Output lines are kept in Module.runnerLines; the closing summary ("runner: N frames, ...")
//     is also Module.runnerResult, which is how a test reads what the run did.
if (typeof importScripts !== 'function') {
  (function () {
    var params = new URLSearchParams(window.location.search);
    var args = ['--data-dir', '/data', '--content', '/content'];
    var extra = params.get('args');
    if (extra) args = args.concat(extra.split(' ').filter(function (a) { return a.length > 0; }));
    Module['arguments'] = args;

    Module['runnerLines'] = [];
    Module['runnerResult'] = null;
    function keep(text) {
      Module['runnerLines'].push(text);
      if (/^runner: \d+ frames/.test(text)) {
        Module['runnerResult'] = text;
        if (Module['setStatus']) Module['setStatus']('');
      }
    }
    Module['print'] = function (text) { keep(text); console.log(text); };
    Module['printErr'] = function (text) { keep(text); console.warn(text); };

    Module['preRun'] = [].concat(Module['preRun'] || [], function () {
      FS.mkdir('/data');
      FS.mount(IDBFS, {}, '/data');
      addRunDependency('runner-data');
      FS.syncfs(true, function (err) {
        if (err) console.warn('runner: saved data could not be read back (' + err + '); starting fresh');
        removeRunDependency('runner-data');
      });
    });
    Module['onRuntimeInitialized'] = function () { if (Module['setStatus']) Module['setStatus'](''); };

    // Writes the data folder back to IndexedDB; saves that arrive during a write are folded
    // into one more write after it.
    var writing = false, again = false;
    Module['runnerPersist'] = function () {
      if (writing) { again = true; return; }
      writing = true;
      FS.syncfs(false, function (err) {
        writing = false;
        if (err) console.warn('runner: saved data could not be written to IndexedDB (' + err + ')');
        Module['runnerSaved'] = (Module['runnerSaved'] || 0) + 1;
        if (again) { again = false; Module['runnerPersist'](); }
      });
    };
  })();
}
