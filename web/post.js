// Emscripten 3.1.6 loses the value main returns where main has waited on
// the host (Asyncify) before it returns: the run would end with status 0
// whatever main said. So where main's call unwinds to wait, the run ends
// with the status of main's last return, once it comes.
(function () {
  const main = Module['_main'];
  if (typeof main !== 'function' || typeof Asyncify !== 'object') {
    return; // an Emscripten that keeps main's status itself
  }
  Module['_main'] = function (argc, argv) {
    const status = main(argc, argv);
    if (Asyncify.currData) {
      Asyncify.whenDone().then((last) => {
        try {
          exit(last);
        } catch (ended) {
          if (!(ended instanceof ExitStatus)) {
            throw ended; // exit throws ExitStatus where nothing else stops
          }
        }
      });
    }
    return status;
  };
})();
